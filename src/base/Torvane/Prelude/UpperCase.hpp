#pragma once
// The full Unicode upper-case mapping of one character (which may be several
// characters: the sharp s gives "SS"). Characters without one map to
// themselves.
#include <string>

namespace Torvane::Prelude {

std::u32string fullUpperCase(char32_t c);

} // namespace Torvane::Prelude
