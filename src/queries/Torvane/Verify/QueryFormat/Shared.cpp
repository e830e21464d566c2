#include "Torvane/Verify/QueryFormat/Shared.hpp"

namespace Torvane::Verify::QueryFormat::Shared {

std::vector<std::string> writeQueryLines(const std::vector<NetworkAssertion>& assertions,
                                         const std::vector<std::vector<std::size_t>>* queries, const std::string& preamble,
                                         const AssertionLine& line, bool& strictOrderFlag) {
  // Every distinct line is written once into one pool, when a query first
  // needs it (an assertion no query uses is never written); a query's text
  // is then its lines copied out of the pool.
  struct Span {
    std::size_t begin = 0, size = 0;
    bool written = false, weakened = false;
  };
  std::string pool;
  // Most lines are short: room for that many saves the pool's regrowth.
  pool.reserve(assertions.size() * 48);
  std::vector<Span> spans(assertions.size());
  auto spanOf = [&](std::size_t k) -> const Span& {
    Span& s = spans.at(k);
    if (!s.written) {
      bool strict = false;
      s.begin = pool.size();
      line(pool, assertions[k], strict);
      s.size = pool.size() - s.begin;
      s.written = true;
      s.weakened = strict;
    }
    if (s.weakened) strictOrderFlag = true;
    return s;
  };
  auto join = [&](auto&& position, std::size_t count) {
    // Every line is made first, so that the text is allocated once.
    std::size_t size = preamble.size() + count;
    for (std::size_t i = 0; i < count; ++i) size += spanOf(position(i)).size;
    std::string text;
    text.reserve(size);
    text += preamble;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) text += '\n';
      const Span& s = spans[position(i)];
      text.append(pool.data() + s.begin, s.size);
    }
    return text;
  };
  std::vector<std::string> texts;
  if (!queries) {
    texts.push_back(join([](std::size_t i) { return i; }, assertions.size()));
    return texts;
  }
  texts.reserve(queries->size());
  for (const auto& query : *queries) texts.push_back(join([&](std::size_t i) { return query[i]; }, query.size()));
  return texts;
}

} // namespace Torvane::Verify::QueryFormat::Shared
