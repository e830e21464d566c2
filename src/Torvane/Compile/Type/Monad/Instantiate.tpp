#pragma once
// Everything of the checker state that is generic over the builtin set,
// for one .cpp per builtin set:
//
//   #include "Torvane/Compile/Type/Monad/Instantiate.tpp"
//   TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(MyBuiltin)
//
// (metas in syntax, meta substitution, the checker object, the state and
// constraint-store operations, irrelevance removal). The set also needs the
// normaliser and the printing steps instantiated (NBE.tpp, Builtin.tpp,
// Print.tpp).
#include "Torvane/Compile/Type/Irrelevance.tpp"
#include "Torvane/Compile/Type/Meta/Substitution.tpp"
#include "Torvane/Compile/Type/Meta/Variable.tpp"
#include "Torvane/Compile/Type/Monad/Class.tpp"

#define TORVANE_INSTANTIATE_TYPE_MONAD_CLASS(B)                                                                      \
  namespace Torvane::Compile::Type::Monad::Class {                                                                   \
  template class TypeChecker<B>;                                                                                     \
  template std::pair<MetaID, GluedExpr<B>> freshMeta<B>(TypeChecker<B>&, const Provenance&,                         \
                                                        const Syntax::Expr<Ix, B>&, const TypingBoundCtx<B>&);      \
  template MetaInfo<B> getMetaInfo<B>(TypeChecker<B>&, MetaID);                                                      \
  template Provenance getMetaProvenance<B>(TypeChecker<B>&, MetaID);                                                 \
  template Syntax::Expr<Ix, B> getMetaType<B>(TypeChecker<B>&, MetaID);                                              \
  template TypingBoundCtx<B> getMetaCtx<B>(TypeChecker<B>&, MetaID);                                                 \
  template Syntax::Expr<Ix, B> getSubstMetaType<B>(TypeChecker<B>&, MetaID);                                         \
  template std::vector<std::pair<MetaID, Syntax::Expr<Ix, B>>> getSubstMetaTypes<B>(TypeChecker<B>&, const MetaSet&); \
  template void extendBoundCtxOfMeta<B>(TypeChecker<B>&, MetaID, const Syntax::Binder<Ix, B>&);                      \
  template void clearMetaSubstitution<B>(TypeChecker<B>&);                                                           \
  template MetaSet getUnsolvedMetas<B>(TypeChecker<B>&);                                                             \
  template void solveMeta<B>(TypeChecker<B>&, MetaID, const Syntax::Expr<Ix, B>&, const TypingBoundCtx<B>&);         \
  template Syntax::Expr<Ix, B> abstractOverCtx<B>(const TypingBoundCtx<B>&, Syntax::Expr<Ix, B>);                    \
  template bool removeMetaDependencies<B>(TypeChecker<B>&, MetaID);                                                  \
  template void clearMetaCtx<B>(TypeChecker<B>&);                                                                    \
  template GluedExpr<B> glueNBE<B>(TypeChecker<B>&, const Env<B>&, const Syntax::Expr<Ix, B>&);                      \
  template Syntax::Expr<Ix, B> getDeclType<B>(TypeChecker<B>&, const Identifier&);                                   \
  template ConstraintID generateFreshConstraintID<B>(TypeChecker<B>&);                                               \
  template ConstraintContext<B> copyContext<B>(TypeChecker<B>&, const ConstraintContext<B>&);                        \
  template void createFreshUnificationConstraint<B>(TypeChecker<B>&, const Provenance&, const TypingBoundCtx<B>&,    \
                                                    const Core::UnificationConstraintOrigin<B>&,                     \
                                                    const Syntax::Expr<Ix, B>&, const Syntax::Expr<Ix, B>&);         \
  template void addUnificationConstraints<B>(TypeChecker<B>&,                                                        \
                                             const std::vector<ContextualisedUnificationConstraint<B>>&);            \
  template void addInstanceConstraints<B>(TypeChecker<B>&, const std::vector<ContextualisedInstanceConstraint<B>>&); \
  template void addConstraints<B>(TypeChecker<B>&, const std::vector<ContextualisedConstraint<B>>&);                 \
  template void setUnificationConstraints<B>(TypeChecker<B>&,                                                        \
                                             const std::vector<ContextualisedUnificationConstraint<B>>&);            \
  template void setInstanceConstraints<B>(TypeChecker<B>&, const std::vector<ContextualisedInstanceConstraint<B>>&); \
  template void setConstraints<B>(TypeChecker<B>&, const std::vector<ContextualisedConstraint<B>>&);                 \
  template std::vector<ContextualisedConstraint<B>> getActiveConstraints<B>(TypeChecker<B>&);                        \
  template MetaSet getMetasLinkedToMetasIn<B>(const std::vector<ContextualisedConstraint<B>>&,                        \
                                              const Syntax::Expr<Ix, B>&);                                           \
  template Doc prettyMetaInternal<B>(MetaID, const Syntax::Expr<Ix, B>&);                                            \
  template Doc prettyMeta<B>(TypeChecker<B>&, MetaID);                                                               \
  template Doc prettyMetas<B>(TypeChecker<B>&, const MetaSet&);                                                      \
  template Doc prettyConstraintWithoutContext<B>(const ContextualisedUnificationConstraint<B>&);                     \
  template Doc prettyConstraintWithoutContext<B>(const ContextualisedInstanceConstraint<B>&);                        \
  }

#define TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(B) \
  TORVANE_INSTANTIATE_TYPE_META_VARIABLE(B)       \
  TORVANE_INSTANTIATE_TYPE_META_SUBSTITUTION(B)   \
  TORVANE_INSTANTIATE_TYPE_MONAD_CLASS(B)         \
  TORVANE_INSTANTIATE_TYPE_IRRELEVANCE(B)
