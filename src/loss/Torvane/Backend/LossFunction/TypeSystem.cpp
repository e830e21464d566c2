/*
 * Rewrites standard builtins into the loss set while the generic checker walks an expression, and
 * adds the constraints that later settle which truth types are used. A standard `Bool` turns into
 * a new meta tied to an instance goal, while other builtins are mapped by `convertBuiltin` and
 * applied again to their arguments. The two hooks at the end do the same kind of work for whole
 * declarations, on parameter and property types. All of them share the checker `tc`: they only add
 * metas and constraints to it, and solving happens elsewhere.
 */
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"

#include "Torvane/Compile/Normalise/Quote.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Compile/Type/Monad.hpp"

namespace Torvane::Backend::LossFunction::TypeSystem {

namespace {

using B = LossBuiltin;
using E = Syntax::Expr<Ix, B>;
using Core::LossTypeClass;
using Core::LossTypeClassOp;
using Syntax::BuiltinFunction;
using TypingBoundCtx = ::Torvane::Compile::Type::Core::TypingBoundCtx<B>;

// The arguments serve only the error text. Since this never returns, `convertBuiltin` can end in a
// call to it without a return value.
[[noreturn]] void notMonomorphised(const char* what, const std::vector<Syntax::Arg<Ix, B>>& args) {
  using Torvane::Prelude::Doc;
  std::vector<Doc> docs;
  docs.reserve(args.size());
  for (const auto& a : args) docs.push_back(::Torvane::Compile::Print::prettyVerbose(a));
  ::Torvane::Compile::Error::compilerDeveloperError(Doc("Monomorphisation should have got rid of") + " " + Doc(what) + " " +
                                         Doc("but found") + " " + Torvane::Prelude::list(docs));
}

// The loss builtin standing for a standard builtin other than `Bool`.
LossBuiltin convertBuiltin(const Syntax::Builtin& b, const std::vector<Syntax::Arg<Ix, B>>& args) {
  // Of the constructors, only boolean literals become an overloaded operation, with the literal
  // kept as its field; other constructors carry over unchanged.
  if (const auto* c = b.asConstructor()) {
    if (c->kind() == Syntax::BuiltinConstructor::Kind::LBool) return Core::LossTCOp(LossTypeClassOp::LBoolTC(c->boolValue()));
    return Core::BuiltinConstructorL(*c);
  }
  if (const auto* f = b.asFunction()) {
    using K = BuiltinFunction::Kind;
    // A `break` leads to the shared return below, which keeps the function standard. So an
    // equality over `EqRat` becomes `RatEqTC` with its operator, while the same operator over
    // another domain stays a plain `BuiltinFunction`.
    switch (f->kind()) {
    case K::Not: return Core::LossTCOp(LossTypeClassOp::NotTC());
    case K::And: return Core::LossTCOp(LossTypeClassOp::AndTC());
    case K::Or: return Core::LossTCOp(LossTypeClassOp::OrTC());
    case K::Implies: return Core::LossTCOp(LossTypeClassOp::ImpliesTC());
    case K::Quantifier: return Core::LossTCOp(LossTypeClassOp::QuantTC(f->quantifier()));
    case K::Equals:
      if (f->equalityDomain() == Syntax::EqualityDomain::EqRat)
        return Core::LossTCOp(LossTypeClassOp::RatEqTC(f->equalityOp()));
      break;
    case K::Order:
      if (f->orderDomain() == Syntax::OrderDomain::OrderRat) return Core::LossTCOp(LossTypeClassOp::RatOrderTC(f->orderOp()));
      break;
    default: break;
    }
    return Core::BuiltinFunctionL(*f);
  }
  if (const auto* t = b.asType()) return Core::BuiltinTypeL(*t);
  if (b.asTypeClassOp()) notMonomorphised("TypeClassOp", args);
  notMonomorphised("TypeClass", args);
}

} // namespace

// `occurrence` marks the whole application and everything generated for a `Bool`; `builtin` marks
// only the converted head.
Syntax::Expr<Ix, LossBuiltin> convertToLossTypes(::Torvane::Compile::Type::Monad::Class::TypeChecker<LossBuiltin>& tc,
                                                 const Syntax::Provenance& occurrence, const Syntax::Provenance& builtin,
                                                 const Syntax::Builtin& b, std::vector<Syntax::Arg<Ix, LossBuiltin>> args) {
  // `Bool` must be caught before `convertBuiltin`, whose type case would pass it through as the
  // standard `Bool` and leave no instance goal for the logic to answer. `args` plays no part on
  // this path.
  if (const auto* t = b.asType(); t && *t == Syntax::BuiltinType::Bool) {
    const E universe = E::Universe(occurrence, Syntax::UniverseLevel{0});
    // The meta is made in an empty bound context, in line with `useDependentMetas` being false, so
    // its solution cannot mention local variables. The instance constraint below uses the same
    // empty context.
    const E meta = ::Torvane::Compile::Type::Monad::freshMetaExpr(tc, occurrence, universe, TypingBoundCtx{}).unnormalised;
    const E goal = E::App(occurrence, E::Builtin(occurrence, Core::LossTC(LossTypeClass::IsBoolType())),
                          {Syntax::Arg<Ix, B>{occurrence, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, meta}});
    const ::Torvane::Compile::Type::Monad::InstanceOp<B> origin{E::Builtin(occurrence, Core::BuiltinTypeL(Syntax::BuiltinType::Bool)), {},
                                                     universe};
    ::Torvane::Compile::Type::Monad::createFreshInstanceConstraint(tc, TypingBoundCtx{}, origin, Syntax::Relevance::Irrelevant, goal);
    // The caller gets the bare meta, not the goal. Two occurrences of `Bool` therefore get two
    // separate metas, which can be solved to different types unless unification links them.
    return meta;
  }
  // Conversion has to finish before the next line moves `args` away, because it may still need
  // them for its error message.
  LossBuiltin converted = convertBuiltin(b, args);
  return Syntax::normAppList(occurrence, E::Builtin(builtin, std::move(converted)), std::move(args));
}

} // namespace Torvane::Backend::LossFunction::TypeSystem

namespace Torvane::Compile::Type::Monad::Class {

using B = Backend::LossFunction::TypeSystem::Core::LossBuiltin;
using E = Syntax::Expr<Ix, B>;

// The test looks at the normalised type, so a meta hidden behind reducible terms is still found,
// while the constraint carries the unnormalised form. The type is returned as it came in: the meta
// is fixed only once the unification constraint is solved.
GluedExpr<B> TypeSystem<B>::restrictParameterType(TypeChecker<B>& tc, Syntax::ParameterSort, const DeclProvenance& decl,
                                                  const GluedExpr<B>& type) {
  if (type.normalised.asMeta())
    createFreshUnificationConstraint(tc, decl.provenance, Core::TypingBoundCtx<B>{},
                                     Core::UnificationConstraintOrigin<B>{Core::CheckingAuxiliary{}},
                                     E::Builtin(decl.provenance, Backend::LossFunction::TypeSystem::Core::BuiltinTypeL(
                                                                     Syntax::BuiltinType::Bool)),
                                     type.unnormalised);
  return type;
}

void TypeSystem<B>::restrictPropertyType(TypeChecker<B>& tc, const DeclProvenance& decl, const GluedExpr<B>& type) {
  Value<B> element = type.normalised;
  // Peels one `Vector` per round. For `Vector (Vector t)` it runs twice and stops at `t`, so the
  // goal below concerns `t` alone; a type that is not a vector leaves the loop at once and is used
  // whole.
  while (true) {
    const auto* v = element.asBuiltin();
    // The size test also guarantees that `spine[0]` exists when it is read below.
    if (!v || v->spine.size() != 1) break;
    const auto* t = v->builtin.asType();
    if (!t || *t != Syntax::BuiltinType::Vector) break;
    // `v` points into `element`, so the inner value is copied out first; assigning straight from
    // the spine would overwrite the storage being read.
    Value<B> inner = v->spine[0].expr;
    element = std::move(inner);
  }
  // Quoting starts at level 0 because a declaration's type sits under no binder, which matches the
  // empty context given to the constraint.
  const E base = Normalise::Quote::unnormalise<B>(Lv(0), element);
  const Provenance& p = decl.provenance;
  const E goal = E::App(p, E::Builtin(p, Backend::LossFunction::TypeSystem::Core::LossTC(
                                             Backend::LossFunction::TypeSystem::Core::LossTypeClass::ValidPropertyBaseType())),
                        {Syntax::Arg<Ix, B>{p, Syntax::Visibility::Explicit(), Syntax::Relevance::Relevant, base}});
  // The origin's operation type is the property read as an overloaded
  // constant, {t : Type} -> {{ValidPropertyBaseType t}} -> t, so that a
  // property whose type the logic cannot give is reported with its deduced
  // and its valid types.
  using TypeDSL = Backend::LossFunction::TypeSystem::Core::LossDSL;
  const E opType = Expr::DSL::fromDSL(
      p, Expr::DSL::forAll<B>("t", Expr::DSL::type0<B>(), [](TypeDSL t) {
        return Expr::DSL::instArrow<B>(Backend::LossFunction::TypeSystem::Core::validPropertyBaseType(t), t);
      }));
  const Monad::InstanceOp<B> origin{E::FreeVar(p, decl.identifier), {}, opType};
  Monad::createFreshInstanceConstraint(tc, Core::TypingBoundCtx<B>{}, origin, Syntax::Relevance::Irrelevant, goal);
}

} // namespace Torvane::Compile::Type::Monad::Class
