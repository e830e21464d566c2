#pragma once
// The standard library: its text (held inside the program), the library
// value that installs it, and the sixteen of its functions that later
// stages recognise by identifier (`StdLibFunction`).
//
// The text is StandardLibrary.trv, embedded at configure time through
// StandardLibraryText.cpp.in: the same program always installs and checks the
// same text.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Torvane/Libraries.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Name.hpp"

namespace Torvane::Libraries::StandardLibrary {

using Syntax::Identifier;

namespace detail {
// The embedded library text (plain ASCII).
extern const std::string_view standardLibraryText;
} // namespace detail

// The library text, checked once to be well-formed UTF-8 (a malformed
// text is a developer error).
const std::string& standardLibraryContent();

// "std", at the version of the running program, with the text above.
const Library& standardLibrary();

// The standard-library functions the compiler knows, in position order
// 0 .. 15. `StdEqualsBool` and `StdNotEqualsBool` have identifiers but no
// declaration in the text.
enum class StdLibFunction : std::uint8_t {
  StdBigAnd,
  StdBigOr,
  StdExistsIndex,
  StdForallIndex,
  StdExistsIn,
  StdForallIn,
  StdEqualsBool,
  StdNotEqualsBool,
  StdVectorToVector,
  StdEqualsVector,
  StdNotEqualsVector,
  StdAddVector,
  StdSubVector,
  StdVectorToList,
  StdForeach,
  StdTensor,
};

inline constexpr StdLibFunction minStdLibFunction = StdLibFunction::StdBigAnd;
inline constexpr StdLibFunction maxStdLibFunction = StdLibFunction::StdTensor;
inline constexpr int stdLibFunctionCount = 16;

// Position and conversion from a position (0 .. 15; anything else is a
// developer error), successor and predecessor (a developer error past the
// ends).
constexpr int fromStdLibFunction(StdLibFunction f) noexcept { return static_cast<int>(f); }
StdLibFunction toStdLibFunction(int position);
StdLibFunction succ(StdLibFunction f);
StdLibFunction pred(StdLibFunction f);
// The values from `from` to `to` (inclusive) stepping by the distance from
// `from` to `then` (ascending or descending), as enumerations do; without
// `then`, every value from `from` to `to`; without `to`, up to the end in
// the direction of the step.
std::vector<StdLibFunction> enumFromTo(StdLibFunction from, StdLibFunction to);
std::vector<StdLibFunction> enumFrom(StdLibFunction from);
std::vector<StdLibFunction> enumFromThen(StdLibFunction from, StdLibFunction then);
std::vector<StdLibFunction> enumFromThenTo(StdLibFunction from, StdLibFunction then, StdLibFunction to);

// The name of the declaration ("bigAnd", ..., "foreachVector", "Tensor"):
// the text form of the function.
const std::string& stdLibFunctionName(StdLibFunction f);
Torvane::Prelude::Doc pretty(StdLibFunction f);
// "[bigAnd, bigOr]".
Torvane::Prelude::Doc prettyStdLibFunctions(const std::vector<StdLibFunction>& fs);
// `identifierOf`: module `StdLib` and the function's name.
Identifier identifierOf(StdLibFunction f);

// Every function by name, for all sixteen positions.
const std::map<std::string, StdLibFunction>& stdLibFunctions();
// The function whose name is the identifier's name; the module is not
// consulted.
std::optional<StdLibFunction> findStdLibFunction(const Identifier& ident);

// The finite quantifiers `forallIndex` and `existsIndex` of module
// `StdLib`; nothing for any other identifier.
std::optional<Syntax::Quantifier> toFiniteQuantifier(const Identifier& ident);
Identifier fromFiniteQuantifier(Syntax::Quantifier q);
bool isFiniteQuantifier(const Identifier& ident);

// `TensorIdent`: the identifier `StdLib` "Tensor", and the test for it.
Identifier tensorIdent();
bool isTensorIdent(const Identifier& ident);

} // namespace Torvane::Libraries::StandardLibrary
