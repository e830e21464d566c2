/*
 * Answers a lone `--version` on standard output with code 0, and any other argument list with a
 * usage message on standard error and code 1.
 */
#include "Torvane.hpp"

#include <iostream>

namespace Torvane {

int mainWithArgsAndExitCode(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::cout << "0.11.0" << std::endl;
    return 0;
  }
  std::cerr << "No mode provided. Please use one of 'typeCheck', 'compile', 'verify', 'check', 'export'"
            << std::endl;
  return 1;
}

} // namespace Torvane
