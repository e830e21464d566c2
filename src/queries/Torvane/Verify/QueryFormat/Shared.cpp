#include "Torvane/Verify/QueryFormat/Shared.hpp"

namespace Torvane::Verify::QueryFormat::Shared {

std::vector<std::string> writeQueryLines(const std::vector<NetworkAssertion>& assertions,
                                         const std::vector<std::vector<std::size_t>>* queries, const std::string& preamble,
                                         const AssertionLine& line, bool& strictOrderFlag) {
  // Every distinct line is written once into one pool, with its line feed,
  // when a query first needs it (an assertion no query uses is never
  // written). The queries share most of their lines in the same order, so
  // a query's text is copied out of the pool in runs of lines that lie one
  // after another there.
  struct Span {
    std::size_t begin = 0, end = 0; // the line feed ends at `end`
    bool written = false, weakened = false;
  };
  std::string pool;
  // Most lines are short: room for that many saves the pool's regrowth.
  pool.reserve(assertions.size() * 64);
  std::vector<Span> spans(assertions.size());
  auto spanOf = [&](std::size_t k) -> const Span& {
    Span& s = spans.at(k);
    if (!s.written) {
      bool strict = false;
      s.begin = pool.size();
      line(pool, assertions[k], strict);
      pool += '\n';
      s.end = pool.size();
      s.written = true;
      s.weakened = strict;
    }
    if (s.weakened) strictOrderFlag = true;
    return s;
  };
  auto join = [&](auto&& position, std::size_t count) {
    // Every line is made first, so that the text is allocated once.
    std::size_t size = preamble.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Span& s = spanOf(position(i));
      size += s.end - s.begin;
    }
    std::string text;
    text.reserve(size);
    text += preamble;
    std::size_t runBegin = 0, runEnd = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const Span& s = spans[position(i)];
      if (s.begin != runEnd) {
        text.append(pool, runBegin, runEnd - runBegin);
        runBegin = s.begin;
      }
      runEnd = s.end;
    }
    text.append(pool, runBegin, runEnd - runBegin);
    // No line feed after the last line.
    if (count > 0) text.pop_back();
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
