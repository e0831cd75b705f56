#!/usr/bin/env bash
# The operator's documents: LISTOMAT.DOC must read the same on the board's
# DOS side (printable ASCII only, CR LF after every line, at most 79
# columns), and its exit-status table, the README's and the manual page's
# must each list every exit status the program has.
#
# Usage: packaging/docs_test.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C
src=${1:?usage: docs_test.sh SOURCE_DIR}
doc=$src/doc/LISTOMAT.DOC
readme=$src/README.md
man=$src/doc/listomat.1
statuses="0 1 2 3 4 5 6 7 66 74 75 129 130 143 255"
faults=0
fault() { echo "docs_test: $*" >&2; faults=$((faults + 1)); }

# Line by line: LF ends a line, and the CR before it must be there; no other
# CR, no byte outside space..tilde, no line over 79 columns.
while IFS= read -r report; do
  fault "$doc: $report"
done < <(awk '{
  if (substr($0, length($0), 1) != "\r") { print "line " NR ": ends in LF alone"; line = $0 }
  else line = substr($0, 1, length($0) - 1)
  if (line ~ /\r/) print "line " NR ": a CR inside the line"
  if (line ~ /[^ -~]/) print "line " NR ": a byte that is not printable ASCII (a tab, a control or a non-ASCII byte)"
  if (length(line) > 79) print "line " NR ": " length(line) " columns"
}' "$doc")
[ "$(tail -c 2 "$doc" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fault "$doc: the last line does not end in CR LF"
grep -q . "$doc" || fault "$doc is empty"

# The exit-status tables, each cut out of its document.
doc_table=$(tr -d '\r' <"$doc" | sed -n '/^8\. EXIT STATUSES$/,/^9\. /p')
doc_stops=$(tr -d '\r' <"$doc" | sed -n '/^7\. STOPS/,/^8\. /p')
readme_table=$(sed -n '/^## Exit status/,/^## [^E]/p' "$readme")
man_table=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH [^E]/p' "$man")
for s in $statuses; do
  # LISTOMAT.DOC: a row of the table starts with the status.
  grep -Eq "^ +$s +[A-Za-z(]" <<<"$doc_table" || fault "$doc: exit status $s is not in section 8's table"
  # LISTOMAT.DOC: section 7 gives every stop and failure with its status.
  [ "$s" = 0 ] || grep -Eq "\(status $s\)|[(, ]$s[,)]" <<<"$doc_stops" ||
    fault "$doc: section 7 does not say what exit status $s asks"
  # README: the first cell of a table row names the status.
  grep -Eq "^\| *([0-9]+, )*$s(, [0-9]+)* *\|" <<<"$readme_table" ||
    fault "$readme: exit status $s is not in the exit-status table"
  # Manual page: a tagged paragraph's tag names the status.
  grep -Eq "^\.BR? (.* )?\"?$s\"?( |$)" <<<"$man_table" ||
    fault "$man: exit status $s is not in EXIT STATUS"
done
grep -q 'LISTOMAT\\&\?\.DOC\|LISTOMAT\.DOC' "$man" || fault "$man does not name LISTOMAT.DOC"

if [ "$faults" -gt 0 ]; then
  echo "docs_test: $faults faults" >&2
  exit 1
fi
echo "docs_test: LISTOMAT.DOC is ASCII with CR LF; README, listomat.1 and LISTOMAT.DOC list every exit status"
