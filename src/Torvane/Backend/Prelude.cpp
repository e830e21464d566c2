#include "Torvane/Backend/Prelude.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Torvane/Prelude/Exception.hpp"

namespace Torvane::Backend::Prelude {

namespace fs = std::filesystem;
using namespace Torvane::Prelude;

// ---- Enumerations -------------------------------------------------------------

namespace detail {

static bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

static bool isWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '\'' ||
         static_cast<unsigned char>(c) >= 0x80;
}

static void skipBlanks(std::string_view text, std::size_t& at) {
  while (at < text.size() && isBlank(text[at])) ++at;
}

// The parentheses must balance around the name: k opening ones before it
// need exactly k closing ones after it (a shorter parse would leave an
// opening parenthesis in front of the name, which is no parse at all).
std::optional<std::pair<std::size_t, std::string_view>> readsName(std::string_view text,
                                                                  const std::string_view* names,
                                                                  std::size_t count) {
  std::size_t at = 0;
  std::size_t open = 0;
  skipBlanks(text, at);
  while (at < text.size() && text[at] == '(') {
    ++open;
    ++at;
    skipBlanks(text, at);
  }
  std::size_t wordEnd = at;
  while (wordEnd < text.size() && isWordCharacter(text[wordEnd])) ++wordEnd;
  std::string_view word = text.substr(at, wordEnd - at);
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < count; ++i)
    if (names[i] == word) index = i;
  if (!index || word.empty()) return std::nullopt;
  at = wordEnd;
  for (std::size_t i = 0; i < open; ++i) {
    skipBlanks(text, at);
    if (at >= text.size() || text[at] != ')') return std::nullopt;
    ++at;
  }
  return std::pair<std::size_t, std::string_view>(*index, text.substr(at));
}

} // namespace detail

} // namespace Torvane::Backend::Prelude
