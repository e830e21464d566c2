/*
 * Holds the standard library's text and installable value, and maps its recognised functions
 * between enumeration value, position, name and identifier. One name table, indexed by position,
 * feeds the printed form, the identifiers and the lookup map, so its order has to match the
 * enumeration. The tables, the text and the library value are function-local statics, built on
 * first use and returned by reference. The enumeration helpers share one stepping loop over
 * integer positions.
 */
#include "Torvane/Libraries/StandardLibrary.hpp"

#include <array>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Utf8.hpp"
#include "Torvane/Prelude/Version.hpp"

namespace Torvane::Libraries::StandardLibrary {

using Torvane::Prelude::DeveloperError;
using Torvane::Prelude::Doc;

namespace {

const std::array<std::string, stdLibFunctionCount>& names() {
  // Entry i names the enumerator at position i: entry 14 is "foreachVector" for StdForeach.
  // Swapped entries would still compile and silently exchange the names of two functions.
  static const std::array<std::string, stdLibFunctionCount> table{
      "bigAnd",         "bigOr",        "existsIndex",     "forallIndex",  "existsIn",  "forallIn",
      "equalsBool",     "notEqualsBool", "vectorToVector", "equalsVector", "notEqualsVector",
      "addVector",      "subVector",    "vectorToList",    "foreachVector", "Tensor"};
  return table;
}

std::vector<StdLibFunction> stepping(int from, int step, int last) {
  // enumFromThen and enumFromThenTo get here when `then` equals `from`.
  if (step == 0) throw DeveloperError("StdLibFunction: an enumeration with step 0 never ends");
  std::vector<StdLibFunction> out;
  // Counting in int lets p pass either end of the enumeration before the test stops it. From 2 by
  // 3 up to 15 gives 2, 5, 8, 11, 14, and p = 17 ends the loop.
  for (int p = from; step > 0 ? p <= last : p >= last; p += step) out.push_back(static_cast<StdLibFunction>(p));
  return out;
}

} // namespace

const std::string& standardLibraryContent() {
  static const std::string text = [] {
    // The check sits in the initialiser, so it runs once. If it throws, the static stays
    // uninitialised and the next call checks again.
    if (Torvane::Prelude::firstInvalidUtf8(detail::standardLibraryText) != std::string_view::npos)
      throw DeveloperError("The embedded standard library text is not well-formed UTF-8");
    return std::string(detail::standardLibraryText);
  }();
  return text;
}

const Library& standardLibrary() {
  static const Library library{LibraryInfo{"std", std::string(Torvane::Prelude::preciseTorvaneVersion)},
                               standardLibraryContent()};
  return library;
}

StdLibFunction toStdLibFunction(int position) {
  // The range is tested before the cast because the enumeration is one byte wide: 256 would wrap
  // to position 0.
  if (position < 0 || position >= stdLibFunctionCount)
    throw DeveloperError("StdLibFunction: no function at position " + std::to_string(position));
  return static_cast<StdLibFunction>(position);
}

StdLibFunction succ(StdLibFunction f) {
  if (f == maxStdLibFunction) throw DeveloperError("StdLibFunction: succ of the last function");
  return static_cast<StdLibFunction>(fromStdLibFunction(f) + 1);
}

StdLibFunction pred(StdLibFunction f) {
  if (f == minStdLibFunction) throw DeveloperError("StdLibFunction: pred of the first function");
  return static_cast<StdLibFunction>(fromStdLibFunction(f) - 1);
}

std::vector<StdLibFunction> enumFromTo(StdLibFunction from, StdLibFunction to) {
  if (fromStdLibFunction(to) < fromStdLibFunction(from)) return {};
  return stepping(fromStdLibFunction(from), 1, fromStdLibFunction(to));
}

std::vector<StdLibFunction> enumFrom(StdLibFunction from) { return enumFromTo(from, maxStdLibFunction); }

std::vector<StdLibFunction> enumFromThen(StdLibFunction from, StdLibFunction then) {
  const int step = fromStdLibFunction(then) - fromStdLibFunction(from);
  // The sign of the step picks the bound, so from 5 then 3 runs down as 5, 3, 1.
  return stepping(fromStdLibFunction(from), step,
                  fromStdLibFunction(step >= 0 ? maxStdLibFunction : minStdLibFunction));
}

std::vector<StdLibFunction> enumFromThenTo(StdLibFunction from, StdLibFunction then, StdLibFunction to) {
  const int step = fromStdLibFunction(then) - fromStdLibFunction(from);
  return stepping(fromStdLibFunction(from), step, fromStdLibFunction(to));
}

const std::string& stdLibFunctionName(StdLibFunction f) { return names()[static_cast<std::size_t>(f)]; }

Doc pretty(StdLibFunction f) { return Torvane::Prelude::pretty(stdLibFunctionName(f)); }

Doc prettyStdLibFunctions(const std::vector<StdLibFunction>& fs) {
  std::vector<Doc> docs;
  docs.reserve(fs.size());
  for (StdLibFunction f : fs) docs.push_back(pretty(f));
  return Torvane::Prelude::list(docs);
}

Identifier identifierOf(StdLibFunction f) { return Identifier{Syntax::Module::StdLib, stdLibFunctionName(f)}; }

const std::map<std::string, StdLibFunction>& stdLibFunctions() {
  static const std::map<std::string, StdLibFunction> table = [] {
    std::map<std::string, StdLibFunction> m;
    for (int p = 0; p < stdLibFunctionCount; ++p) m.emplace(names()[static_cast<std::size_t>(p)], toStdLibFunction(p));
    return m;
  }();
  return table;
}

std::optional<StdLibFunction> findStdLibFunction(const Identifier& ident) {
  const auto& table = stdLibFunctions();
  auto it = table.find(ident.name);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::optional<Syntax::Quantifier> toFiniteQuantifier(const Identifier& ident) {
  // The module is tested first, so a `forallIndex` from another module is not taken for a
  // quantifier. findStdLibFunction, by contrast, matches on the name alone.
  if (ident.module != Syntax::Module::StdLib) return std::nullopt;
  if (ident.name == stdLibFunctionName(StdLibFunction::StdForallIndex)) return Syntax::Quantifier::Forall;
  if (ident.name == stdLibFunctionName(StdLibFunction::StdExistsIndex)) return Syntax::Quantifier::Exists;
  return std::nullopt;
}

Identifier fromFiniteQuantifier(Syntax::Quantifier q) {
  // Inverse of toFiniteQuantifier: the identifier returned here converts back to the same
  // quantifier.
  return identifierOf(q == Syntax::Quantifier::Forall ? StdLibFunction::StdForallIndex : StdLibFunction::StdExistsIndex);
}

bool isFiniteQuantifier(const Identifier& ident) { return toFiniteQuantifier(ident).has_value(); }

Identifier tensorIdent() { return identifierOf(StdLibFunction::StdTensor); }

bool isTensorIdent(const Identifier& ident) { return ident == tensorIdent(); }

} // namespace Torvane::Libraries::StandardLibrary
