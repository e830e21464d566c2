// The torvane command: hands its arguments to the entry function and exits
// with the code it returns. No exception escapes: anything unexpected is
// reported on standard error and the exit code is 1.
#include "Torvane.hpp"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  try {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return Torvane::mainWithArgsAndExitCode(arguments);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
  } catch (...) {
    std::cerr << "torvane: unexpected failure" << std::endl;
  }
  return 1;
}
