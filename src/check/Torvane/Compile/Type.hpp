#pragma once
// The entry to type checking: a whole program, or one stand-alone
// expression, checked under one typing system (the builtin set B with its
// `TypeSystem<B>`).
//
// For each declaration, in order: the standard builtins of the parsed
// program are converted to the typing system's; the type (and a function's
// body) is checked bidirectionally; the constraints are solved; the typing
// system checks the types of resource and property declarations; the
// declaration is generalised over what is left (a non-property function
// over leftover type-class constraints and unsolved metas of its type, an
// abstract declaration over unsolved metas only, a property not at all);
// and nothing may remain unsolved. Each checked declaration joins the
// declaration context before the next one is checked, and the checker
// state (metas, constraints, fresh names) restarts from empty for every
// declaration.
//
// Also here: the constraint-solving loop (`solveConstraints`), the
// unification solver run the instance solver calls back into
// (`runUnificationSolver`), the end-of-declaration check (`checkAllSolved`)
// and the debug dump of the checker state (`logCheckerState`).
//
// Failures are raised as compile errors (typing errors, restriction errors,
// `UnsolvedMetas`) and developer errors; nothing is caught here.
//
// Generic over the builtin set; defined in Type.tpp and instantiated per
// builtin set with its type-check layer (`TypeCheckFamily<B>`).
#include <memory>
#include <optional>
#include <vector>

#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Monad/Class.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"

namespace Torvane::Compile::Type {

using Expr::DeBruijn::Ix;
using Monad::Class::InstanceCandidates;
using Monad::Class::TypeChecker;
using Monad::Class::TypingDeclCtx;

template <class B>
struct TypeCheckFamily;

// The checked program, in input order, with plain expressions. The
// program is taken by value: given the only copy, each declaration's input
// is freed once it has been converted for checking.
template <class B>
Syntax::Prog<Ix, B> typeCheckProg(Torvane::Prelude::Logger& logger, const InstanceCandidates<B>& instances,
                                  const TypingDeclCtx<B>& declCtx, Syntax::Prog<Ix, Syntax::Builtin> prog) {
  return TypeCheckFamily<B>::typeCheckProgImpl(logger, instances, declCtx, std::move(prog));
}

// The checked expression; a type that cannot be fully determined is
// `UnsolvedMetas` or `UnsolvedConstraints`.
template <class B>
Syntax::Expr<Ix, B> typeCheckExpr(Torvane::Prelude::Logger& logger, const InstanceCandidates<B>& instances,
                                  const TypingDeclCtx<B>& declCtx, const Syntax::Expr<Ix, Syntax::Builtin>& expr) {
  return TypeCheckFamily<B>::typeCheckExprImpl(logger, instances, declCtx, expr);
}

// The declarations in order, each checked with the earlier ones added to
// the declaration context.
template <class B>
std::vector<Compile::Prelude::Contexts::GluedDecl<B>> typeCheckDecls(
    Torvane::Prelude::Logger& logger, const std::shared_ptr<const InstanceCandidates<B>>& instances,
    TypingDeclCtx<B> declCtx, std::vector<Syntax::Decl<Ix, Syntax::Builtin>> decls) {
  return TypeCheckFamily<B>::typeCheckDeclsImpl(logger, instances, std::move(declCtx), std::move(decls));
}

// One declaration, checked from (and leaving) the empty checker state. The
// declaration is taken by value, as the program above.
template <class B>
Compile::Prelude::Contexts::GluedDecl<B> typeCheckDecl(TypeChecker<B>& tc, Syntax::Decl<Ix, Syntax::Builtin> decl) {
  return TypeCheckFamily<B>::typeCheckDeclImpl(tc, std::move(decl));
}

// The solving loop over the active constraints, with the declaration being
// checked (for the state dumps and the typing system's default step).
template <class B>
void solveConstraints(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl) {
  return TypeCheckFamily<B>::solveConstraintsImpl(tc, decl);
}

// One run of the unification solver over the active unification
// constraints, given the metas solved since they were last tried.
template <class B>
void runUnificationSolver(TypeChecker<B>& tc, const Core::MetaSet& recentlySolved) {
  return TypeCheckFamily<B>::runUnificationSolverImpl(tc, recentlySolved);
}

// `UnsolvedConstraints` (as a typing error) when constraints remain, then
// `UnsolvedMetas` when metas remain; otherwise empties the checker state.
template <class B>
void checkAllSolved(TypeChecker<B>& tc) {
  return TypeCheckFamily<B>::checkAllSolvedImpl(tc);
}

// Logs the checker state at MaxDetail (the document is built only when
// that level is on).
template <class B>
void logCheckerState(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl,
                     const std::optional<Core::MetaSet>& recentlySolved) {
  return TypeCheckFamily<B>::logCheckerStateImpl(tc, decl, recentlySolved);
}

// The family's functions, instantiated together for a builtin set with
// `template struct TypeCheckFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct TypeCheckFamily {
  TORVANE_FAMILY_OF_LAYER(TypeCheck, B);
  static Syntax::Prog<Ix, B> typeCheckProgImpl(Torvane::Prelude::Logger& logger, const InstanceCandidates<B>& instances,
                                               const TypingDeclCtx<B>& declCtx, Syntax::Prog<Ix, Syntax::Builtin> prog);
  static Syntax::Expr<Ix, B> typeCheckExprImpl(Torvane::Prelude::Logger& logger, const InstanceCandidates<B>& instances,
                                               const TypingDeclCtx<B>& declCtx,
                                               const Syntax::Expr<Ix, Syntax::Builtin>& expr);
  static std::vector<Compile::Prelude::Contexts::GluedDecl<B>> typeCheckDeclsImpl(
      Torvane::Prelude::Logger& logger, const std::shared_ptr<const InstanceCandidates<B>>& instances,
      TypingDeclCtx<B> declCtx, std::vector<Syntax::Decl<Ix, Syntax::Builtin>> decls);
  static Compile::Prelude::Contexts::GluedDecl<B> typeCheckDeclImpl(TypeChecker<B>& tc,
                                                                    Syntax::Decl<Ix, Syntax::Builtin> decl);
  static void solveConstraintsImpl(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl);
  static void runUnificationSolverImpl(TypeChecker<B>& tc, const Core::MetaSet& recentlySolved);
  static void checkAllSolvedImpl(TypeChecker<B>& tc);
  static void logCheckerStateImpl(TypeChecker<B>& tc, const std::optional<Syntax::Decl<Ix, B>>& decl,
                                  const std::optional<Core::MetaSet>& recentlySolved);
};

} // namespace Torvane::Compile::Type
