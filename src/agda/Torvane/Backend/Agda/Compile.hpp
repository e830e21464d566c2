#pragma once
// The translation of expressions (types and terms alike) and builtins of a
// checked, descoped program into Agda code documents.
//
// `compileExpr` dispatches on the expression form; a builtin, bare or at the
// head of an application, goes to `compileBuiltin`, which calls back for
// the arguments. A few standard-library functions get their own text
// (finite quantifiers over lists and tensors, the vector conversions, the
// vector-building function, the tensor type). Failures are compile errors:
// developer errors for shapes an earlier pass should have removed, and
// `UnsupportedPolymorphicEquality` for an equality at a type variable.
#include <vector>

#include "Torvane/Backend/Agda/Code.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Backend::Agda::Compile {

using Code::Env;
using Dependency::Dependency;
using Syntax::Builtin;
using NamedExpr = Syntax::Expr<Syntax::Name, Builtin>;
using NamedArg = Syntax::Arg<Syntax::Name, Builtin>;
using NamedBinder = Syntax::Binder<Syntax::Name, Builtin>;

// The pass name that developer errors of the translation name.
inline constexpr const char* currentPass = "compilation to Agda";

// The name of a binder; one displayed with its type only is a developer
// error ("Binder unexpectedly does not appear to have a name").
const Syntax::Name& binderNameOrFail(const NamedBinder& b);

// The translator: the caller's logger and the environment, read-only.
// Switching the level builds a new translator.
class Translator {
public:
  Translator(Torvane::Prelude::Logger& logger, Env env) : logger_(logger), env_(std::move(env)) {}

  const Env& env() const noexcept { return env_; }

  Code::Code compileExpr(const NamedExpr& e) const;
  Code::Code compileBinder(const NamedBinder& b) const;
  Code::Code compileQuantifier(Syntax::Quantifier q, const std::vector<NamedBinder>& binders,
                               const NamedExpr& body) const;
  // The proposition of a property whose value is a vector of booleans
  // nested `indices` deep (a vector of propositions is no type): that every
  // element holds, «∀ i j → P». The binders are those of the body's
  // `foreach`es where it has them; the rest of the value is applied to
  // fresh indices. With no indices, the body itself.
  Code::Code compileProposition(const NamedExpr& body, std::size_t indices) const;
  Code::Code compileFiniteQuantifier(Syntax::Quantifier q, const NamedExpr& containerType, const NamedExpr& predicate,
                                     const NamedExpr& container) const;
  Code::Code compileBuiltin(const Builtin& b, const std::vector<NamedArg>& args) const;
  std::vector<Code::Code> compileBuiltinArgs(const std::vector<NamedArg>& args) const;
  // The instance modules an equality at the type needs.
  std::vector<Dependency> instanceDependencies(const NamedExpr& type) const;

private:
  Code::Code translate(const NamedExpr& e) const;
  Code::Code compileApp(const NamedExpr& e) const;
  Code::Code compileConstructor(const Syntax::BuiltinConstructor& c, const Builtin& b,
                                const std::vector<NamedArg>& args) const;
  Code::Code compileFunction(const Syntax::BuiltinFunction& f, const Builtin& b,
                             const std::vector<NamedArg>& args) const;
  Code::Code compileType(Syntax::BuiltinType t, const std::vector<NamedArg>& args) const;
  Code::Code compileTypeClassOp(const Syntax::TypeClassOp& op, const Builtin& b,
                                const std::vector<NamedArg>& args) const;
  Code::Code compileQuantifierBuiltin(Syntax::Quantifier q, const Builtin& b, const std::vector<NamedArg>& args) const;
  Code::Code equalityLayout(const std::vector<Dependency>& deps, Syntax::EqualityOp op,
                            const std::vector<NamedArg>& args) const;
  Code::Code orderLayout(Syntax::OrderDomain dom, Syntax::OrderOp op, const std::vector<NamedArg>& args) const;

  Torvane::Prelude::Logger& logger_;
  Env env_;
};

} // namespace Torvane::Backend::Agda::Compile
