// Build tool: reads panrbh's --help text on standard input and writes the man page on standard
// output.  usage: help_to_man <version-line> <date> [see-also paragraph]
#include <iostream>
#include <iterator>
#include <string>

#include "man_page.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: help_to_man <version-line> <date> [see-also]\n";
    return 2;
  }
  std::string help(std::istreambuf_iterator<char>(std::cin), {});
  if (help.empty()) {
    std::cerr << "help_to_man: no help text on standard input\n";
    return 1;
  }
  panrbh::man::PageInfo info{argv[1], argv[2], argc == 4 ? argv[3] : ""};
  std::cout << panrbh::man::page_from_help(help, info);
  return std::cout.flush() ? 0 : 1;
}
