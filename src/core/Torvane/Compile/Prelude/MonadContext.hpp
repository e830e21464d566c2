#pragma once
// The context carrier: the declarations in scope and the binders crossed
// while a pass walks de Bruijn expressions, with normalisation and quoting
// in those contexts.
//
// A `ContextT<B>` is the capability object a pass takes by reference (with
// the logger it logs to). `addBinderToContext` and `addDeclToContext`
// extend its two contexts for the nested computation only and restore them
// when it returns or throws, so whatever follows (and a handler placed
// outside) sees the contexts as they were; a handler placed inside sees them
// extended. The declarations are one map extended and restored in place (a
// walk over a specification's declarations nests a scope per declaration: a
// copy per scope would cost memory quadratic in their number), beside the
// normaliser's view of them, kept in step once it has been asked for.
//
//   ctx.addBinderToContext(binder, [&] { return check(body); });
//
// Passes that add state, output or a read-only value of their own keep the
// `ContextT<B>&` next to it; there is no layering of carriers.
//
// Evaluation belongs to the normaliser, which lives in a library built on
// this one, so the carrier is given it as a `ContextEvaluator<B>` when
// created; quoting is the expression core's own (Unnormalise.hpp).
//
// Lookups that miss are broken invariants of the calling pass: they throw
// `DeveloperError` with the texts
//   Internal scoping error during <pass>: declaration '<x>' not found in scope...
//   Internal scoping error during <pass>: the bound context of length '<n>' is
//   smaller than the found DB index 𝓲<i>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Unnormalise.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Prelude::MonadContext {

using Contexts::BinderCtx;
using Contexts::GluedDecl;
using Contexts::GluedDeclCtx;
using Contexts::NormDeclCtx;
using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;
using Expr::Normalised::Env;
using Expr::Normalised::GluedExpr;
using Expr::Normalised::Value;
using Syntax::Identifier;
using Syntax::Name;
using Torvane::Prelude::Doc;
using Torvane::Prelude::Logger;

// Evaluation as the carrier needs it: the value of an expression in an
// environment, with finite quantifiers unfolded, the given declaration
// substitution and no meta substitution, logging to the given logger.
// Failures propagate as exceptions. The normaliser supplies it.
template <class B>
using ContextEvaluator =
    std::function<Value<B>(Logger&, const NormDeclCtx<B>&, const Env<B>&, const Syntax::Expr<Ix, B>&)>;

// The texts of the scoping developer errors, shared by every layer that
// raises them (this carrier, the diagnostics' compile-error forms, the
// normaliser):
// "Internal scoping error during <pass>: declaration '<name>' not found in
// scope..." and "Internal scoping error during <pass>: the bound context of
// length '<length>' is smaller than the found DB index <ix>".
Doc internalScopingErrorDoc(const Doc& pass, const Identifier& identifier);
Doc outOfBoundsErrorDoc(const Doc& pass, std::size_t length, Ix ix);

namespace detail {
// Throw DeveloperError with the texts above.
[[noreturn]] void internalScopingError(const Doc& pass, const Identifier& identifier);
[[noreturn]] void outOfBoundsError(const Doc& pass, std::size_t length, Ix ix);
} // namespace detail

template <class B>
class ContextT {
public:
  using Binder = Syntax::Binder<Ix, B>;
  using Decl = Syntax::Decl<Ix, B>;

  // A carrier with the given contexts (both empty by default).
  ContextT(Logger& logger, ContextEvaluator<B> evaluator, GluedDeclCtx<B> declCtx = {}, BinderCtx<B> boundCtx = {})
      : logger_(&logger), evaluator_(std::move(evaluator)), decls_(std::move(declCtx)), bound_(std::move(boundCtx)) {}

  ContextT(const ContextT&) = delete;
  ContextT& operator=(const ContextT&) = delete;

  Logger& logger() const noexcept { return *logger_; }

  // The declarations in scope. The map is the carrier's own: it holds the
  // declarations of the scopes entered after it was taken, until they end.
  const GluedDeclCtx<B>& getDeclCtx() const noexcept { return decls_; }
  // The binders crossed, innermost first.
  const BinderCtx<B>& getBoundCtx() const noexcept { return bound_; }

  // Runs k() with b entered as the innermost binder.
  template <class K>
  decltype(auto) addBinderToContext(const Binder& b, K&& k) {
    BoundScope scope(*this, bound_.push(b));
    return std::forward<K>(k)();
  }

  // Runs k() with the binders entered one after the other: the first is the
  // outermost of them, the last the innermost (index 0).
  template <class K>
  decltype(auto) addBindersToContext(const std::vector<Binder>& bs, K&& k) {
    BinderCtx<B> extended = bound_;
    for (const Binder& b : bs) extended = extended.push(b);
    BoundScope scope(*this, std::move(extended));
    return std::forward<K>(k)();
  }

  // Runs k() with d in scope (replacing a declaration with its identifier).
  // d's type, then its body, are normalised first, in the contexts as they
  // are (so d is not in scope for its own normalisation); a failure there
  // propagates and d is not added.
  template <class K>
  decltype(auto) addDeclToContext(const Decl& d, K&& k) {
    GluedDecl<B> glued = glue(d);
    DeclScope scope(*this, Syntax::identifierOf(d), std::move(glued));
    return std::forward<K>(k)();
  }

  // The declaration of the identifier; a missing one is a developer error
  // naming the pass.
  const GluedDecl<B>& getDecl(const Doc& pass, const Identifier& ident) const {
    auto it = decls_.find(ident);
    if (it == decls_.end()) detail::internalScopingError(pass, ident);
    return it->second;
  }
  // The binder of index ix; out of range is a developer error.
  const Binder& getBoundVarByIx(const Doc& pass, Ix ix) const {
    if (const Binder* b = Contexts::lookupIx(bound_, ix)) return *b;
    detail::outOfBoundsError(pass, bound_.size(), ix);
  }
  // The binder of level lv (index length - lv - 1); out of range is a
  // developer error reporting that index.
  const Binder& getBoundVarByLv(const Doc& pass, Lv lv) const {
    const Ix ix = Expr::DeBruijn::dbLevelToIndex(Lv(static_cast<std::int64_t>(bound_.size())), lv);
    return getBoundVarByIx(pass, ix);
  }

  // The normaliser's view of the declaration context. The map is the
  // carrier's own, like `getDeclCtx`'s.
  const NormDeclCtx<B>& getNormDeclCtx() {
    if (!norm_) norm_ = Contexts::toNormDeclCtx<B>(decls_);
    return *norm_;
  }

  // The value of e in the current contexts: every bound variable stands for
  // itself (a `VBoundVar` at its level), free variables unfold through the
  // declarations in scope, finite quantifiers are unfolded.
  Value<B> normalise(const Syntax::Expr<Ix, B>& e) {
    return evaluator_(*logger_, getNormDeclCtx(), Contexts::typingBoundContextToEnv<B>(bound_), e);
  }

  // v quoted back at the size of the current bound context, with the empty
  // provenance.
  Syntax::Expr<Ix, B> unnormalise(const Value<B>& v) const {
    return Unnormalise::unnormalise<B>(Lv(static_cast<std::int64_t>(bound_.size())), v);
  }

  // "_x" followed by the number of binders in scope (the type is not used).
  Name getFreshName(const Syntax::Expr<Ix, B>& /*type*/) const { return "_x" + std::to_string(bound_.size()); }

  // The binder of the lambda matching the function-type binder b: the same
  // provenance, visibility, relevance and type, shown by name only (flag
  // set), the name being b's own or a fresh one when b shows only its type.
  Binder piBinderToLamBinder(const Binder& b) const {
    std::optional<Name> name = b.displayForm.namingForm.name();
    Name chosen = name ? *name : getFreshName(b.type);
    return Binder{b.provenance, Syntax::BinderDisplayForm{Syntax::BinderNamingForm::OnlyName(std::move(chosen)), true},
                  b.visibility, b.relevance, b.type};
  }

private:
  // Sets the bound context for a scope and restores the previous one on
  // exit, normal or exceptional.
  class BoundScope {
  public:
    BoundScope(ContextT& c, BinderCtx<B> inner) : c_(c), saved_(std::move(c.bound_)) { c_.bound_ = std::move(inner); }
    ~BoundScope() { c_.bound_ = std::move(saved_); }
    BoundScope(const BoundScope&) = delete;
    BoundScope& operator=(const BoundScope&) = delete;

  private:
    ContextT& c_;
    BinderCtx<B> saved_;
  };

  // Puts a declaration into both maps for a scope and takes it out on exit,
  // normal or exceptional; scopes nest, so the maps are then as they were. A
  // declaration that replaces one of the same identifier sets the maps
  // aside whole and gives the same objects back, so an entry read before
  // keeps its value.
  class DeclScope {
  public:
    DeclScope(ContextT& c, const Identifier& ident, GluedDecl<B> decl) : c_(c), ident_(ident) {
      replaces_ = c_.decls_.count(ident_) > 0;
      if (replaces_) {
        savedDecls_ = c_.decls_;
        std::swap(savedDecls_, c_.decls_);
        savedNorm_ = c_.norm_;
        std::swap(savedNorm_, c_.norm_);
      }
      std::optional<Contexts::TypingDeclCtxEntry<B>> entry;
      if (c_.norm_) entry = Contexts::toTypingDeclCtxEntry<B>(decl);
      c_.decls_.insert_or_assign(ident_, std::move(decl));
      if (entry) c_.norm_->insert_or_assign(ident_, std::move(*entry));
    }
    ~DeclScope() {
      if (replaces_) {
        c_.decls_ = std::move(savedDecls_);
        c_.norm_ = std::move(savedNorm_);
        return;
      }
      c_.decls_.erase(ident_);
      // The normaliser's view may have been made inside the scope, with the
      // declaration in it.
      if (c_.norm_) c_.norm_->erase(ident_);
    }
    DeclScope(const DeclScope&) = delete;
    DeclScope& operator=(const DeclScope&) = delete;

  private:
    ContextT& c_;
    Identifier ident_;
    bool replaces_ = false;
    // The maps as they were, when the declaration replaces one.
    GluedDeclCtx<B> savedDecls_;
    std::optional<NormDeclCtx<B>> savedNorm_;
  };

  GluedDecl<B> glue(const Decl& d) {
    if (const auto* a = std::get_if<Syntax::DefAbstract<Syntax::Expr<Ix, B>>>(&d)) {
      GluedExpr<B> type{a->type, normalise(a->type)};
      return Syntax::DefAbstract<GluedExpr<B>>{a->provenance, a->identifier, a->sort, std::move(type)};
    }
    const auto& f = std::get<Syntax::DefFunction<Syntax::Expr<Ix, B>>>(d);
    GluedExpr<B> type{f.type, normalise(f.type)};
    GluedExpr<B> body{f.body, normalise(f.body)};
    return Syntax::DefFunction<GluedExpr<B>>{f.provenance, f.identifier, f.annotations, std::move(type), std::move(body)};
  }

  Logger* logger_;
  ContextEvaluator<B> evaluator_;
  GluedDeclCtx<B> decls_;
  // `decls_` as the normaliser reads it, made when first asked for.
  std::optional<NormDeclCtx<B>> norm_;
  BinderCtx<B> bound_;
};

} // namespace Torvane::Compile::Prelude::MonadContext
