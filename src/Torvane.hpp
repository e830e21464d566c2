#pragma once
// Program entry: turns an argument list into an exit code. Nothing below this
// function ends the process; every outcome is a returned code.
#include <string>
#include <vector>

namespace Torvane {

int mainWithArgsAndExitCode(const std::vector<std::string>& arguments);

} // namespace Torvane
