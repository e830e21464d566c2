#pragma once
// Checking that bytes are well-formed UTF-8 text.
#include <cstddef>
#include <string_view>

namespace Torvane::Prelude {

// The offset of the first byte that does not start a well-formed UTF-8
// character (overlong forms, surrogates, code points above U+10FFFF and a
// truncated last character are ill-formed); npos when the whole text is
// well-formed.
std::size_t firstInvalidUtf8(std::string_view text) noexcept;

} // namespace Torvane::Prelude
