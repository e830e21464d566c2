#pragma once
// Agda text as annotated documents. Every piece the translation builds
// carries, on its outermost layer, the library modules it needs and the
// precedence it binds at; the module generator unites the dependency sets
// of a laid-out module into its import lines, and the layout operations
// below read the precedences to place parentheses.
//
// Precedences: atoms 1000, application 20, arrows, lambdas, quantifiers and
// binder colons -1000 (the full table is at the translation of builtins). An
// operand whose precedence is not higher than its operator's is enclosed;
// no operator is associative. A `let` counts as 1000, so it stands bare as
// the last argument of an application («f let x = 1 in x»); but its body
// extends as far right as Agda's grammar lets it, taking in operators,
// arrows and arguments, so a piece that ends in a bare `let` is marked as
// open on the right and enclosed wherever text follows it: «(let y = e in
// P) → Q», «g (let x = 1 in x) y».
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Torvane/Backend/Agda/Dependency.hpp"
#include "Torvane/Prelude/Doc.hpp"

namespace Torvane::Backend::Agda::Code {

using Dependency::Dependency;
using Torvane::Prelude::Doc;

// The backend's options: the verification cache the properties refer to
// (absent: properties are postulated), the output file (used only for the
// module name) and the module name.
struct AgdaOptions {
  std::optional<std::string> verificationCache;
  std::optional<std::string> output;
  std::optional<std::string> moduleName;

  friend bool operator==(const AgdaOptions&, const AgdaOptions&) = default;
};

// Whether a boolean expression is written as a proposition (`TypeLevel`)
// or as a value of Agda's `Bool` (`BoolLevel`).
enum class BoolLevel : std::uint8_t { TypeLevel, BoolLevel };

// The read-only translation environment.
struct Env {
  AgdaOptions options;
  BoolLevel level = BoolLevel::BoolLevel;
};

inline BoolLevel getBoolLevel(const Env& env) noexcept { return env.level; }
// The environment whose level is `BoolLevel`, the options unchanged.
inline Env withBoolLevel(const Env& env) { return Env{env.options, BoolLevel::BoolLevel}; }

// The annotation of a code document.
struct CodeAnn {
  std::set<Dependency> dependencies;
  std::int64_t precedence = 1000;
  // The text ends in a bare `let`, whose body would take in what follows.
  bool opensRight = false;
};

using Code = Doc;
// An optional qualifier (one of the qualifier constants).
using Qualifier = std::optional<Doc>;

inline constexpr std::int64_t atomPrecedence = 1000;
inline constexpr std::int64_t appPrecedence = 20;
inline constexpr std::int64_t binderPrecedence = -1000;

Code annotateCode(std::set<Dependency> deps, std::int64_t precedence, const Doc& doc, bool opensRight = false);
// The annotation of the outermost layer, when there is one.
const CodeAnn* codeAnn(const Code& c);

// The text annotated with the dependencies and precedence 1000.
Code constCode(const Doc& text, const std::vector<Dependency>& deps);

std::int64_t precedenceOf(const Code& c);
// Whether c ends in a bare `let` (see above).
bool opensRight(const Code& c);
// c enclosed when text is to follow it and it ends in a bare `let`.
Code closedOnTheRight(const Code& c);
// Encloses c when it is annotated with a precedence <= p, or unannotated
// and p >= 1000.
Code bracketIfRequired(std::int64_t p, const Code& c);
// For application arguments: encloses an annotated c of precedence <= 20.
Code argBrackets(const Code& c);
// For the translated expression an application applies: encloses c unless
// it is annotated with a precedence of at least 20 (an atom, or an
// application, which associates to the left). An operator, a conditional,
// a lambda or a piece ending in a `let` applied to arguments would
// otherwise take the first argument into its last operand: «(xs ⊕ ys) (# 0)».
Code funBrackets(const Code& c);
// c followed by each of cs, one blank before each.
Code hsep1(const Code& c, const std::vector<Code>& cs);

Code annotateApp(const std::vector<Dependency>& deps, const Code& fun, const std::vector<Code>& args);
// A prefix operator with at most one argument ("ℤ.-_", "ℤ.- x"); two or
// more arguments are a developer error.
Code annotatePrefixOp(const std::vector<Dependency>& deps, std::int64_t p, const Qualifier& qualifier, const Doc& op,
                      const std::vector<Code>& args);
// An infix operator: "ℚ._⊔_", "x ℕ.+_", "x ℕ.+ y", or with three or more
// arguments the unqualified section applied to them ("_∷_ a b c").
Code annotateInfixOp(const std::vector<Dependency>& deps, std::int64_t p, const std::function<Code(const Code&)>& f,
                     const Qualifier& qualifier, const Doc& op, const std::vector<Code>& args);
inline Code identityCode(const Code& c) { return c; }
// "⌊ c ⌋" (c enclosed when it ends in a `let`); the "⌊" carries the
// dependency on the decidability module.
Code boolBrackets(const Code& c);

} // namespace Torvane::Backend::Agda::Code
