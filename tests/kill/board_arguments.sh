# Sourced by the tests that run LISTOMAT on copies of the sample board with
# the arguments LISTOMAT BOARD_DIR AREAS_TOOL: checks them and sets
# listomat (made absolute: the runs start from the board's BBS directory),
# board_source and areas_tool; a wrong one ends the test with status 2. Also
# the first copy of the board and the root check the tmpfs tests share.
read_board_arguments() {  # TEST_NAME ARGUMENTS...
  local name=$1
  shift
  if [ $# -ne 3 ]; then
    echo "usage: $0 LISTOMAT BOARD_DIR AREAS_TOOL" >&2
    exit 2
  fi
  listomat=$1
  board_source=$2
  areas_tool=$3
  case $listomat in /*) ;; *) listomat=$PWD/$listomat ;; esac
  local tool
  for tool in "$listomat" "$areas_tool"; do
    [ -x "$tool" ] || { echo "$name: $tool is not an executable" >&2; exit 2; }
  done
  [ -f "$board_source/BBS/LISTOMAT.CFG" ] || {
    echo "$name: no board at $board_source (BBS/LISTOMAT.CFG missing)" >&2
    exit 2
  }
}

# Makes DIR the sample board as it is before any run, with its area file.
copy_original_board() {  # DIR
  mkdir "$1"
  cp -R "$board_source/." "$1/"
  "$areas_tool" "$1/BBS/AREAS.TXT" "$1/BBS/SFFAREA.DAT" >/dev/null
}

# Ends a test that mounts a small tmpfs, skipped (77), when not run as root.
skip_unless_root() {  # TEST_NAME
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1: skipped: mounting a small tmpfs needs root, and this runs as $(id -un)"
    exit 77
  fi
}
