// LISTOMAT: re-sorts every file area's listing of a bulletin board, builds the
// master list and copies CD-ROM listings into it.
#include <string>
#include <vector>

#include "run/program.h"

int main(int argc, char** argv) {
  listomat::open_missing_standard_streams();
  return listomat::program_main(std::vector<std::string>(argv + 1, argv + argc));
}
