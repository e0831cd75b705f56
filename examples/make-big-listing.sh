#!/usr/bin/env bash
# Writes the sample board's large listing, board/FILES/BIG/SFFILES.BBS: two
# header lines and 650 unsorted entries of about 95 characters, some with a
# continuation line and two of them 160 characters or more. The listing is
# too large for one sort in memory, so it is sorted in two chunks and merged.
# The text is the same on every run (a fixed seed and an integer generator),
# and the result is kept in the repository; run this only to change it.
set -euo pipefail
cd "$(dirname "$0")"
out=board/FILES/BIG/SFFILES.BBS
mkdir -p "$(dirname "$out")"

LC_ALL=C awk -v count=650 'BEGIN {
  seed = 20240601
  split("AR BA CO DE FI GO HA JO KI LU MO NE PA QU RE SA TE VI WO ZE", syl, " ")
  split("ZIP ZIP ZIP ARJ LZH EXE TXT GIF", ext, " ")
  split("fast small tool for DOS with menus and help screens reads writes prints " \
        "sorts files disks archives pictures music text data colour mono EGA VGA " \
        "mouse keyboard printer modem board users messages games demo shareware " \
        "freeware registered update version new old Caf\202 Men\201 \232bersicht " \
        "Espa\244ol", word, " ")
  nsyl = 20; next_ext = 8; nword = 0
  for (k in word) nword++

  printf "Area 6: The big area - %d files, sorted in two parts and merged\r\n", count
  rule = ""
  for (i = 0; i < 78; i++) rule = rule "\304"
  printf "%s\r\n", rule

  for (n = 1; n <= count; n++) {
    name = syl[rnd(nsyl)] syl[rnd(nsyl)] sprintf("%02d", rnd(100) - 1)
    if (rnd(4) == 1) name = name syl[rnd(nsyl)]
    name = name "." ext[rnd(next_ext)]
    head = sprintf("%-12s  %7d  %02d-%02d-9%d  ", name, 1000 + rnd(900000), rnd(12), rnd(28), rnd(5))
    if (n == 100 || n == 400) {
      # A long entry: its markers fall past column 160, so the write-back
      # breaks it into lines again.
      printf "%s%s\r\n", head, words(30)
      for (c = 1; c <= 5; c++) printf "\002%s\r\n", words(40)
    } else if (rnd(6) == 1) {
      printf "%s%s\r\n", head, words(28)
      printf "\002%s\r\n", words(32)
    } else {
      printf "%s%s\r\n", head, words(56 + rnd(6))
    }
  }
}
# A whole number from 1 to n (a Park-Miller generator, exact in floating point).
function rnd(n) {
  seed = (seed * 16807) % 2147483647
  return 1 + seed % n
}
# Words joined by spaces, at least `len` characters long.
function words(len,    s) {
  s = word[rnd(nword)]
  while (length(s) < len) s = s " " word[rnd(nword)]
  return s
}' >"$out"
echo "wrote $out ($(wc -l <"$out") lines)"
