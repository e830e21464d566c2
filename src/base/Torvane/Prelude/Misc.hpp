#pragma once
// Small shared operations and types: reading a verifier's decimal output as
// an exact rational, help-text tails, tensor-element suffixes, duplicate
// detection, a sort by a partial order, safe indexing, partitions, and the
// types InputOrOutput and TorvaneLang.
//
// Operations that are one standard-library call in C++ (count, xor, whenM,
// enumerate, prependList) have no helper here.
#include <algorithm>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Json.hpp"

namespace Torvane::Prelude {

// ---- Numbers and texts ----------------------------------------------------------

// The exact rational denoted by the whole text: blanks before the number and
// inside parentheses, any number of enclosing parentheses, one optional
// minus inside them, then a decimal literal (digits, optional fraction,
// optional exponent) or a hexadecimal (0x) or octal (0o) integer. Nothing may
// follow the number or the last closing parenthesis. Exponents beyond
// maxDecimalExponent in size are refused. Anything else throws
// FatalError("Invalid number").
mpq_class readFloatAsRational(std::string_view text);
inline constexpr std::int64_t maxDecimalExponent = 100000;

// "Supported options: " and the values joined by ", ".
std::string supportedOptions(const std::vector<std::string>& values);
// "!" and each index in decimal, the indices in reverse order: [1, 2] gives
// "!2!1".
std::string showTensorIndices(const std::vector<std::int64_t>& indices);
// The first character in its full Unicode upper case (which may be several
// characters), the rest unchanged.
std::string capitaliseFirstLetter(std::string_view text);

// ---- Lists ----------------------------------------------------------------------

// Reorders the list so that every element comes before the elements it is
// less than (a topological order for a partial order): edges i -> j for
// less, j -> i for greater, both for equivalent, none for unordered, then a
// depth-first search from each position in order, the result being the
// reverse of the finishing order. Each position's successors are visited in
// the reverse of the order in which its edges were produced.
template <class T, class Compare>
std::vector<T> partialSort(Compare compare, const std::vector<T>& xs) {
  const std::size_t n = xs.size();
  std::vector<std::vector<std::size_t>> successors(n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      std::partial_ordering c = compare(xs[i], xs[j]);
      if (c == std::partial_ordering::less) successors[i].push_back(j);
      else if (c == std::partial_ordering::greater) successors[j].push_back(i);
      else if (c == std::partial_ordering::equivalent) {
        successors[i].push_back(j);
        successors[j].push_back(i);
      }
    }
  for (auto& s : successors) std::reverse(s.begin(), s.end());
  std::vector<bool> visited(n, false);
  std::vector<std::size_t> finished;
  std::vector<std::pair<std::size_t, std::size_t>> stack; // (position, next successor)
  for (std::size_t root = 0; root < n; ++root) {
    if (visited[root]) continue;
    visited[root] = true;
    stack.push_back({root, 0});
    while (!stack.empty()) {
      auto& [v, next] = stack.back();
      if (next < successors[v].size()) {
        std::size_t w = successors[v][next++];
        if (!visited[w]) {
          visited[w] = true;
          stack.push_back({w, 0});
        }
      } else {
        finished.push_back(v);
        stack.pop_back();
      }
    }
  }
  std::vector<T> out;
  out.reserve(n);
  for (auto it = finished.rbegin(); it != finished.rend(); ++it) out.push_back(xs[*it]);
  return out;
}

// n + 1 entries: i empty ones, the value, n - i empty ones. Throws
// FatalError when i is negative or greater than n.
[[noreturn]] void oneHotArgumentError(std::int64_t i, std::int64_t n);
template <class T>
std::vector<std::optional<T>> oneHot(std::int64_t i, std::int64_t n, const T& value) {
  if (i < 0 || i > n) oneHotArgumentError(i, n);
  std::vector<std::optional<T>> out(static_cast<std::size_t>(n) + 1);
  out[static_cast<std::size_t>(i)] = value;
  return out;
}

// Lexicographic "at most" of two lists under an element preorder.
template <class T, class AtMost>
bool listOrd(AtMost atMost, const std::vector<T>& xs, const std::vector<T>& ys) {
  for (std::size_t k = 0;; ++k) {
    if (k == xs.size()) return true;
    if (k == ys.size()) return false;
    bool le = atMost(xs[k], ys[k]);
    bool ge = atMost(ys[k], xs[k]);
    if (le && !ge) return true;
    if (!(le && ge)) return false;
  }
}

template <class T>
std::map<T, std::size_t> countOccurrences(const std::vector<T>& xs) {
  std::map<T, std::size_t> counts;
  for (const T& x : xs) ++counts[x];
  return counts;
}

// The elements occurring twice or more, with their counts, ascending.
template <class T>
std::vector<std::pair<T, std::size_t>> findDuplicates(const std::vector<T>& xs) {
  std::vector<std::pair<T, std::size_t>> out;
  for (const auto& [x, c] : countOccurrences(xs))
    if (c >= 2) out.emplace_back(x, c);
  return out;
}

// The list repeated n times (empty when n <= 0).
template <class T>
std::vector<T> duplicate(const std::vector<T>& xs, std::int64_t n) {
  std::vector<T> out;
  for (std::int64_t k = 0; k < n; ++k) out.insert(out.end(), xs.begin(), xs.end());
  return out;
}

// The elements whose zero-based position passes the test, in order.
template <class T, class Test>
std::vector<T> filterByIndex(Test test, const std::vector<T>& xs) {
  std::vector<T> out;
  for (std::size_t i = 0; i < xs.size(); ++i)
    if (test(static_cast<std::int64_t>(i))) out.push_back(xs[i]);
  return out;
}

// Runs `step(x)` for each element in order; step gives a pair (context
// change c, result). The rest of the list is processed inside
// `local(c, continuation)`, which must run the continuation with the
// context extended by c. The nesting is as deep as the list is long.
template <class T, class Local, class Step>
auto traverseListLocal(Local&& local, Step&& step, const std::vector<T>& xs) {
  using R = typename std::invoke_result_t<Step&, const T&>::second_type;
  std::vector<R> results;
  std::function<void(std::size_t)> go = [&](std::size_t k) {
    if (k == xs.size()) return;
    auto [c, y] = step(xs[k]);
    results.push_back(std::move(y));
    local(c, [&] { go(k + 1); });
  };
  go(0);
  return results;
}

// f applied n times to x.
template <class T, class F>
T repeatN(F f, std::int64_t n, T x) {
  for (std::int64_t k = 0; k < n; ++k) x = f(std::move(x));
  return x;
}

// The element at a zero-based index, or nothing (negative or too large).
template <class T>
std::optional<T> safeIndex(const std::vector<T>& xs, std::int64_t i) {
  if (i < 0 || static_cast<std::uint64_t>(i) >= xs.size()) return std::nullopt;
  return xs[static_cast<std::size_t>(i)];
}

// ---- Small shared types -----------------------------------------------------------

enum class InputOrOutput : std::uint8_t { Input, Output };

// "Input" / "Output".
std::string_view showInputOrOutput(InputOrOutput io) noexcept;
// "input" / "output".
Doc pretty(InputOrOutput io);
// The library's list form of the document forms.
Doc prettyInputOrOutputList(const std::vector<InputOrOutput>& ios);
// The variant index (0, 1) mixed into the salt: ((s * P) xor index) * P.
std::uint64_t hashInputOrOutput(InputOrOutput io, std::uint64_t salt = 14695981039346656037ull);
// The JSON strings "Input" and "Output".
Json inputOrOutputToJson(InputOrOutput io);
// Exactly those two strings; anything else throws JsonDecodeError naming
// the type "Torvane.Prelude.Misc.InputOrOutput".
InputOrOutput inputOrOutputFromJson(const Json& json);

// The two printed forms of the language.
enum class TorvaneLang : std::uint8_t { External, Internal };

} // namespace Torvane::Prelude
