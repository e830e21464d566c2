#pragma once
// Program entry: turns an argument list into an exit code. Nothing below this
// function ends the process; every outcome is a returned code, so a host can
// call it many times in one process and gets its standard streams back each
// time.
//
// Exit codes: 0 after a normal run, a help request or --version; 1 after a
// parse error, a missing mode, an unexpected failure in a mode, or a failure
// that a mode reported; any other status only when a mode asks for it.
//
// A failure to set up a redirection (a folder that cannot be created, a file
// that cannot be opened for appending) is not turned into a code: it leaves
// this function as an exception, after the streams already switched have
// been restored.
#include <string>
#include <vector>

#include "Torvane/Prelude/Exception.hpp"

namespace Torvane {

// The request to end the run with an exit status (see
// Prelude/Exception.hpp); only `mainWithArgsAndExitCode` turns it into its
// return value.
using Prelude::ExitRequest;

// The arguments exclude the program name.
int mainWithArgsAndExitCode(const std::vector<std::string>& arguments);

} // namespace Torvane
