# Writes the package's copyright file (machine-readable, DEP-5) from the
# repository's LICENSE, so the two never differ.
#   cmake -DLICENSE=path/LICENSE -DOUTPUT=path/copyright -P copyright.cmake
file(READ "${LICENSE}" text)
string(REPLACE "\r" "" text "${text}")

# LICENSE: the name of the license, the copyright line, then the license text.
if(NOT text MATCHES "^MIT License\n")
  message(FATAL_ERROR "${LICENSE} is not the MIT license this script knows")
endif()
if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "${LICENSE} has no copyright line")
endif()
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" body)

# Each line of the license text indented by one space; empty lines are " .".
# (A semicolon would split a CMake list: it is kept aside meanwhile.)
string(ASCII 1 kept)
string(REPLACE ";" "${kept}" body "${body}")
string(REPLACE "\n" ";" lines "${body}")
set(license "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    string(APPEND license " .\n")
  else()
    string(REPLACE "${kept}" ";" line "${line}")
    string(APPEND license " ${line}\n")
  endif()
endforeach()

file(WRITE "${OUTPUT}"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: LISTOMAT

Files: *
Copyright: ${holder}
License: Expat
${license}")
