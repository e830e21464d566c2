#pragma once
// The pass "resource functionalisation": the network, dataset and parameter
// declarations of a program (a type but no value) become ordinary
// arguments. Every resource declaration leaves the program; every
// declaration that needs resources, directly or through the declarations it
// refers to, gets one leading explicit binder per resource (a Pi binder in
// its type and, for a function, a lambda binder in its body), in the order
// the resources were declared; a reference to a resource becomes a bound
// variable, and a reference to a declaration that needs resources passes
// them on as leading arguments.
//
// Resources are matched by the name text of their identifier. That is
// sound because scope checking refuses a declaration whose name is already
// taken, the standard library's names included, so no two declarations of
// one program share a name.
//
// Declarations must come in dependency order. The only failures are
// developer errors (a reference to a declaration not met before it).
//
// Generic over the builtin set; defined in FunctionaliseResources.tpp and
// instantiated with the resource layer (`FunctionaliseFamily<B>`)
// (FunctionaliseResources.cpp does it for `Builtin`).
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::FunctionaliseResources {

using Syntax::Identifier;
using Syntax::Name;
using Torvane::Expr::DeBruijn::Ix;

// Resource name -> its type after the pass, iterated in the order the
// resource declarations were met.
template <class B>
class ResourceDeclarations {
public:
  const Syntax::Expr<Ix, B>* find(const Name& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  bool contains(const Name& name) const { return index_.contains(name); }
  // Appends a new name; a known name keeps its place and gets the new type.
  void insert(const Name& name, Syntax::Expr<Ix, B> type) {
    if (auto it = index_.find(name); it != index_.end()) {
      entries_[it->second].second = std::move(type);
      return;
    }
    index_.emplace(name, entries_.size());
    entries_.emplace_back(name, std::move(type));
  }
  const std::vector<std::pair<Name, Syntax::Expr<Ix, B>>>& entries() const noexcept { return entries_; }

private:
  std::vector<std::pair<Name, Syntax::Expr<Ix, B>>> entries_;
  std::unordered_map<Name, std::size_t> index_;
};

template <class B>
struct FuncState {
  ResourceDeclarations<B> resourceDeclarations;
  // Every declaration met -> the resources it needs (its new leading
  // binders, and the leading arguments every reference passes).
  std::map<Identifier, std::vector<Name>> resourceUsageDeclCtx;
};

enum class BinderFlavour { Type, Term };

// The wrapper (Pi or Lam at the declaration's provenance), one binder per
// needed resource in declaration order, and their names.
template <class B>
struct ResourceBinders {
  BinderFlavour flavour;
  Syntax::Provenance provenance;
  std::vector<Syntax::Binder<Ix, B>> binders;
  std::vector<Name> names;
};

template <class B>
struct FunctionaliseFamily;

// The resources e needs: those it names and those the declarations it
// refers to need.
template <class B>
std::set<Name> collectUsedResources(const Syntax::Expr<Ix, B>& e, const FuncState<B>& state) {
  return FunctionaliseFamily<B>::collectUsedResourcesImpl(e, state);
}

template <class B>
ResourceBinders<B> resourceBindersFor(BinderFlavour flavour, const Syntax::Provenance& p, const std::set<Name>& used,
                                      const FuncState<B>& state) {
  return FunctionaliseFamily<B>::resourceBindersForImpl(flavour, p, used, state);
}

// e with its resource references rewritten, wrapped in the binders (the
// first outermost).
template <class B>
Syntax::Expr<Ix, B> substituteResources(const ResourceBinders<B>& binders, const Syntax::Expr<Ix, B>& e,
                                        const FuncState<B>& state) {
  return FunctionaliseFamily<B>::substituteResourcesImpl(binders, e, state);
}

template <class B>
Syntax::Prog<Ix, B> functionaliseResources(Torvane::Prelude::Logger& logger, const Syntax::Prog<Ix, B>& program) {
  return FunctionaliseFamily<B>::functionaliseResourcesImpl(logger, program);
}

// The family's functions, instantiated together for a builtin set with
// `template struct FunctionaliseFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct FunctionaliseFamily {
  TORVANE_FAMILY_OF_LAYER(Resources, B);
  static std::set<Name> collectUsedResourcesImpl(const Syntax::Expr<Ix, B>& e, const FuncState<B>& state);
  static ResourceBinders<B> resourceBindersForImpl(BinderFlavour flavour, const Syntax::Provenance& p,
                                                   const std::set<Name>& used, const FuncState<B>& state);
  static Syntax::Expr<Ix, B> substituteResourcesImpl(const ResourceBinders<B>& binders, const Syntax::Expr<Ix, B>& e,
                                                     const FuncState<B>& state);
  static Syntax::Prog<Ix, B> functionaliseResourcesImpl(Torvane::Prelude::Logger& logger,
                                                        const Syntax::Prog<Ix, B>& program);
};

} // namespace Torvane::Compile::FunctionaliseResources
