// listomat-areas: writes the board's area file SFFAREA.DAT from a text
// description of its file areas, one area a line: the access word, then the
// area's DOS directory ending with a backslash, e.g. "10 C:\FILES\UTIL\".
// Lines starting with '#' and blank lines are ignored. Records come out in
// the order of the lines, so the first area line is area 1.
#include <iostream>
#include <string>
#include <vector>

#include "areas_command.h"

int main(int argc, char** argv) {
  return listomat::tools::areas_command(std::vector<std::string>(argv + 1, argv + argc),
                                        std::cout, std::cerr);
}
