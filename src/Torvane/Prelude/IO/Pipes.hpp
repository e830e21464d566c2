#pragma once
// Reading the pipes of child processes.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace Torvane::Prelude {

// Reads the pipes `fds` as data arrives, so that a child that fills one of
// them is never blocked while another is waited for, until every pipe has
// ended. `onData(i, bytes)` gets what pipe i sent, in order. `onEnd(i,
// failed)` is called once when pipe i ends (at its end of file, or with
// `failed` when reading it failed) and returns whether to go on reading
// the others. False when `onEnd` stopped the reading or `poll` failed.
bool readPipes(const std::vector<int>& fds, const std::function<void(std::size_t, std::string_view)>& onData,
               const std::function<bool(std::size_t, bool)>& onEnd);

} // namespace Torvane::Prelude
