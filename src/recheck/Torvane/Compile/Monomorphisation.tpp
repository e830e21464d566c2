#pragma once
// Definitions of Monomorphisation.hpp. Include only from the .cpp that
// instantiates them for a builtin set.
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Monomorphisation.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Prelude/Traversals.hpp"
#include "Torvane/Compile/Print.hpp"
#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/BuiltinInterface/Builders.hpp"
#include "Torvane/Expr/BuiltinInterface/Patterns.hpp"
#include "Torvane/Libraries/StandardLibrary.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Monomorphisation {

namespace detail {

using Syntax::Identifier;
using Torvane::Prelude::Doc;
using Torvane::Prelude::LoggingLevel;

template <class B>
using TypeArgs = std::vector<Syntax::Arg<Ix, B>>;

// A type-unique application: the identifier and its type arguments.
template <class B>
struct AppKey {
  Identifier identifier;
  TypeArgs<B> typeArgs;
  friend bool operator==(const AppKey&, const AppKey&) = default;
};

template <class B>
std::size_t hashTypeArgs(const TypeArgs<B>& args) {
  std::size_t h = Syntax::hashSeed;
  for (const auto& a : args) h = Syntax::hashMix(h, std::hash<Syntax::Arg<Ix, B>>()(a));
  return Syntax::hashMix(h, args.size());
}

template <class B>
struct AppKeyHash {
  std::size_t operator()(const AppKey<B>& k) const noexcept {
    return Syntax::hashMix(std::hash<Identifier>()(k.identifier), hashTypeArgs<B>(k.typeArgs));
  }
};
template <class B>
struct TypeArgsHash {
  std::size_t operator()(const TypeArgs<B>& a) const noexcept { return hashTypeArgs<B>(a); }
};

// An insertion-ordered set of type-argument lists: a list found again keeps
// its first position, a new one goes last.
template <class B>
struct OrderedTypeArgs {
  std::vector<TypeArgs<B>> order;
  std::unordered_set<TypeArgs<B>, TypeArgsHash<B>> members;

  void insert(const TypeArgs<B>& args) {
    if (members.insert(args).second) order.push_back(args);
  }
};

// The leading run of non-explicit arguments, and the rest.
template <class B>
std::pair<TypeArgs<B>, TypeArgs<B>> splitTypeArgs(const std::vector<Syntax::Arg<Ix, B>>& args) {
  std::size_t k = 0;
  while (k < args.size() && !args[k].visibility.isExplicit()) ++k;
  return {TypeArgs<B>(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(k)),
          TypeArgs<B>(args.begin() + static_cast<std::ptrdiff_t>(k), args.end())};
}

template <class B>
Doc prettyTypeArgs(const TypeArgs<B>& args) {
  std::vector<Doc> docs;
  docs.reserve(args.size());
  for (const auto& a : args) docs.push_back(Print::prettyVerbose(a.expr));
  return Torvane::Prelude::list(docs);
}

// The reference as it stood: the variable alone, or applied to the type
// arguments followed by the remaining ones.
template <class B>
Syntax::Expr<Ix, B> rebuildReference(const Syntax::Provenance& appProvenance, const Syntax::Provenance& varProvenance,
                                     const Identifier& ident, TypeArgs<B> args) {
  using E = Syntax::Expr<Ix, B>;
  return Syntax::normAppList(appProvenance, E::FreeVar(varProvenance, ident), std::move(args));
}

// The traversal shared by collection and redirection: at every reference to
// a declaration the remaining arguments are traversed first, then the
// handler gets (application provenance, variable provenance, identifier,
// type arguments, traversed remaining arguments). Type arguments are never
// traversed.
template <class B, class Handler>
Syntax::Expr<Ix, B> traverseApplications(Handler&& handler, const Syntax::Expr<Ix, B>& e) {
  using E = Syntax::Expr<Ix, B>;
  const Compile::Prelude::BinderHook<Ix, B> hook = [](const Syntax::Binder<Ix, B>&, const std::function<E()>& body) {
    return body();
  };
  const Compile::Prelude::FreeVarUpdate<Ix, B> update =
      [&](const Compile::Prelude::FreeVarTraversal<Ix, B>& traverse, const Syntax::Provenance& appProvenance,
          const Syntax::Provenance& varProvenance, const Identifier& ident, const std::vector<Syntax::Arg<Ix, B>>& args) {
        auto [typeArgs, rest] = splitTypeArgs<B>(args);
        for (auto& a : rest) a.expr = traverse(a.expr);
        return handler(appProvenance, varProvenance, ident, std::move(typeArgs), std::move(rest));
      };
  return Compile::Prelude::traverseFreeVarsM<Ix, B>(hook, update, e);
}

// Whether the expression mentions no variable bound outside it.
template <class B>
bool isClosed(const Syntax::Expr<Ix, B>& e) {
  bool closed = true;
  Expr::DeBruijn::substDBAll<Syntax::Expr<Ix, B>>(Expr::DeBruijn::Lv(0),
                                                  [&](Ix) -> std::optional<Ix> {
                                                    closed = false;
                                                    return std::nullopt;
                                                  },
                                                  e);
  return closed;
}

template <class B>
Syntax::Decl<Ix, B> mapDeclExprs(const Syntax::Decl<Ix, B>& d, const std::function<Syntax::Expr<Ix, B>(const Syntax::Expr<Ix, B>&)>& f) {
  return Syntax::traverseDecl(f, d);
}

template <class B>
class Monomorphiser {
public:
  using E = Syntax::Expr<Ix, B>;
  using Decl = Syntax::Decl<Ix, B>;
  using Fn = Syntax::DefFunction<E>;

  Monomorphiser(Torvane::Prelude::Logger& logger, const KeepUnused<B>& keepUnused, const std::string& separator,
                const std::vector<Decl>& decls)
      : logger_(logger), keepUnused_(keepUnused), separator_(separator) {
    // Every declaration's own name belongs to it; a copy may take it only
    // when it is the copy of that declaration under its own name.
    for (const auto& d : decls) owners_.emplace(Syntax::identifierOf(d), std::nullopt);
  }

  std::vector<Decl> run(const std::vector<Decl>& decls) {
    std::vector<Decl> all;
    for (auto it = decls.rbegin(); it != decls.rend(); ++it) {
      std::vector<Decl> group = monomorphiseDecl(true, *it);
      for (auto& d : group) all.push_back(std::move(d));
    }
    std::reverse(all.begin(), all.end());
    return replaceApplications(all);
  }

private:
  std::vector<Decl> monomorphiseDecl(bool firstVisit, const Decl& d) {
    const Identifier f = Syntax::identifierOf(d);
    return Torvane::Prelude::logCompilerSection(
        logger_, LoggingLevel::MaxDetail,
        [&] { return Doc("Checking") + " " + Torvane::Prelude::squotes(Syntax::prettyIdentifier(f)); },
        [&]() -> std::vector<Decl> {
          Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail, [&] { return Print::prettyVerbose(d); });
          std::optional<std::vector<TypeArgs<B>>> found;
          if (auto it = applications_.find(f); it != applications_.end()) {
            found = std::move(it->second.order);
            applications_.erase(it);
          }
          const bool usedPolymorphically = openUses_.erase(f) > 0;
          const auto* fn = std::get_if<Fn>(&d);
          // Applications in an abstract declaration's type (a network typed
          // with a synonym, say) count like any other use.
          if (!fn) return collected({d});
          // Some use passes type arguments that mention variables bound
          // around it: they cannot be substituted into a top-level copy, so
          // the declaration stays as it is for those uses, and no copy may
          // take its name.
          if (usedPolymorphically) {
            Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail, [&] {
              return Doc("Keeping") + " " + Torvane::Prelude::squotes(Syntax::prettyIdentifier(f)) + " " +
                     "for uses whose type arguments mention local variables";
            });
            keptOriginals_.insert(f);
          }
          if (!found && usedPolymorphically) return collected({d});
          if (!found) {
            Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail, [&] {
              return Doc("No applications of") + " " + Torvane::Prelude::squotes(Syntax::prettyIdentifier(f)) + " " +
                     "found.";
            });
            if (keepUnused_(d)) {
              Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail, Doc("Keeping declaration"));
              return collected({d});
            }
            Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail, Doc("Discarding declaration"));
            return {};
          }
          const std::vector<TypeArgs<B>>& apps = *found;
          Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail, [&] {
            return Doc("Found") + " " + Doc(std::to_string(apps.size())) + " " + "type-unique application(s):";
          });
          Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail, [&] {
            std::vector<Doc> docs;
            for (const auto& a : apps) docs.push_back(prettyTypeArgs<B>(a));
            return Torvane::Prelude::indent(2, Torvane::Prelude::list(docs)) + Torvane::Prelude::line();
          });
          const bool mentionsItself = std::any_of(apps.begin(), apps.end(), [&](const TypeArgs<B>& args) {
            return std::any_of(args.begin(), args.end(),
                               [&](const Syntax::Arg<Ix, B>& a) { return Compile::Prelude::freeVarsIn(a.expr).count(f) > 0; });
          });
          const bool newNames = apps.size() > 1 || !firstVisit || mentionsItself || usedPolymorphically;
          std::vector<Decl> group;
          group.reserve(apps.size() + 1);
          if (usedPolymorphically) group.push_back(d);
          for (const auto& typeArgs : apps) group.push_back(copy(*fn, typeArgs, newNames));
          collectApplications(group);
          if (applications_.count(f)) {
            std::vector<Decl> again = monomorphiseDecl(false, d);
            for (auto& x : again) group.push_back(std::move(x));
          }
          return group;
        });
  }

  std::vector<Decl> collected(std::vector<Decl> group) {
    collectApplications(group);
    return group;
  }

  Decl copy(const Fn& fn, const TypeArgs<B>& typeArgs, bool newName) {
    const AppKey<B> key{fn.identifier, typeArgs};
    Identifier ident = fn.identifier;
    if (newName) ident.name = copyName<B>(separator_, fn.identifier.name, typeArgs);
    ident = claimName(std::move(ident), key);
    auto [type, body] = substituteTypeArguments(fn.type, fn.body, typeArgs);
    copies_.emplace(key, ident);
    Decl result = Fn{fn.provenance, ident, fn.annotations, std::move(type), std::move(body)};
    Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail,
                               [&] { return Print::prettyExternal(result) + Torvane::Prelude::line(); });
    return result;
  }

  // The identifier for the copy with this key: the chosen one, unless a
  // different copy or another declaration already has it; then the chosen
  // name followed by the separator twice and the first number from 2 on
  // that is free. Uses that differ only in what does not show in the name
  // (instance arguments, implicit arguments that print alike) thus never
  // share one declaration.
  Identifier claimName(Identifier chosen, const AppKey<B>& key) {
    auto owns = [&](const Identifier& candidate) {
      if (keptOriginals_.count(candidate)) return false;
      auto it = owners_.find(candidate);
      if (it == owners_.end()) return true;
      return it->second ? *it->second == key : candidate == key.identifier;
    };
    Identifier candidate = chosen;
    for (std::size_t n = 2; !owns(candidate); ++n)
      candidate = Identifier{chosen.module, chosen.name + separator_ + separator_ + std::to_string(n)};
    owners_.insert_or_assign(candidate, key);
    return candidate;
  }

  std::pair<E, E> substituteTypeArguments(E type, E body, const TypeArgs<B>& typeArgs) {
    for (std::size_t k = 0; k < typeArgs.size(); ++k) {
      auto pi = type.asPi();
      auto lam = body.asLam();
      if (!pi || !lam) {
        const TypeArgs<B> remaining(typeArgs.begin() + static_cast<std::ptrdiff_t>(k), typeArgs.end());
        const Doc doc = Doc("Unexpected type/body of function undergoing monomorphisation") + " " +
                        Torvane::Prelude::hardline() + Print::prettyVerbose(type) + Torvane::Prelude::hardline() +
                        Print::prettyVerbose(body) + Torvane::Prelude::hardline() + prettyTypeArgs<B>(remaining);
        Syntax::developerError(Torvane::Prelude::layoutAsText(doc));
      }
      E nextType = Expr::DeBruijn::substDBInto(typeArgs[k].expr, pi->body);
      E nextBody = Expr::DeBruijn::substDBInto(typeArgs[k].expr, lam->body);
      type = std::move(nextType);
      body = std::move(nextBody);
    }
    return {std::move(type), std::move(body)};
  }

  void collectApplications(const std::vector<Decl>& decls) {
    for (const auto& d : decls)
      mapDeclExprs<B>(d, [&](const E& e) {
        return traverseApplications<B>(
            [&](const Syntax::Provenance& p, const Syntax::Provenance& q, const Identifier& g, TypeArgs<B> typeArgs,
                TypeArgs<B> rest) {
              Torvane::Prelude::logDebug(logger_, LoggingLevel::MaxDetail, [&] {
                return Doc("Found application:") + " " + Torvane::Prelude::squotes(Syntax::prettyIdentifier(g)) + " " +
                       prettyTypeArgs<B>(typeArgs);
              });
              if (std::all_of(typeArgs.begin(), typeArgs.end(), [](const Syntax::Arg<Ix, B>& a) { return isClosed<B>(a.expr); }))
                applications_[g].insert(typeArgs);
              else
                openUses_.insert(g);
              for (auto& a : rest) typeArgs.push_back(std::move(a));
              return rebuildReference<B>(p, q, g, std::move(typeArgs));
            },
            e);
      });
  }

  std::vector<Decl> replaceApplications(const std::vector<Decl>& decls) const {
    std::vector<Decl> out;
    out.reserve(decls.size());
    for (const auto& d : decls)
      out.push_back(mapDeclExprs<B>(d, [&](const E& e) {
        return traverseApplications<B>(
            [&](const Syntax::Provenance& p, const Syntax::Provenance& q, const Identifier& g, TypeArgs<B> typeArgs,
                TypeArgs<B> rest) {
              if (auto it = copies_.find(AppKey<B>{g, typeArgs}); it != copies_.end())
                return rebuildReference<B>(p, q, it->second, std::move(rest));
              for (auto& a : rest) typeArgs.push_back(std::move(a));
              return rebuildReference<B>(p, q, g, std::move(typeArgs));
            },
            e);
      }));
    return out;
  }

  Torvane::Prelude::Logger& logger_;
  const KeepUnused<B>& keepUnused_;
  const std::string& separator_;
  std::unordered_map<Identifier, OrderedTypeArgs<B>> applications_;
  std::unordered_map<AppKey<B>, Identifier, AppKeyHash<B>> copies_;
  // Who holds each name: a declaration of the input (none) or a copy.
  std::unordered_map<Identifier, std::optional<AppKey<B>>> owners_;
  // Functions with a use (in the groups after the current declaration)
  // whose type arguments mention variables bound around it.
  std::set<Identifier> openUses_;
  // Functions kept as they are for such uses.
  std::set<Identifier> keptOriginals_;
};

// ---- Literal coercions ---------------------------------------------------

template <class B>
Doc prettyArgs(const std::vector<Syntax::Arg<Ix, B>>& args) {
  std::vector<Doc> docs;
  docs.reserve(args.size());
  for (const auto& a : args) docs.push_back(Print::prettyVerbose(a));
  return Torvane::Prelude::list(docs);
}

// "Found partially applied 'what' @ [args] in" and the declaration three
// ways: as the user would write it, in the internal form, and the raw
// debugging form of its body.
template <class B>
[[noreturn]] void partiallyApplied(const Doc& what, const std::vector<Syntax::Arg<Ix, B>>& args,
                                   const Syntax::Decl<Ix, B>& decl) {
  const Syntax::Expr<Ix, B>* body = Syntax::bodyOf(decl);
  const std::string dump = body ? "Just " + Expr::Normalised::showIxExpr(*body, 11) : std::string("Nothing");
  using Torvane::Prelude::line;
  const Doc details = Print::prettyFriendly(decl) + line() + line() + Print::prettyVerbose(decl) + line() + line() + Doc(dump);
  Error::compilerDeveloperError(Doc("Found partially applied") + " " + Torvane::Prelude::squotes(what) + " " + "@" + " " +
                                prettyArgs<B>(args) + " " + "in" + line() + Torvane::Prelude::indent(2, details));
}

// A reference to the standard library's conversion of that name, or to one
// of its copies.
inline bool isConversion(const std::string& separator, const Identifier& ident,
                         Libraries::StandardLibrary::StdLibFunction which) {
  return ident.module == Syntax::Module::StdLib &&
         baseName(separator, ident.name) == Libraries::StandardLibrary::stdLibFunctionName(which);
}
inline bool isAnyConversion(const std::string& separator, const Identifier& ident) {
  using Libraries::StandardLibrary::StdLibFunction;
  return isConversion(separator, ident, StdLibFunction::StdVectorToVector) ||
         isConversion(separator, ident, StdLibFunction::StdVectorToList);
}

// A conversion applied to anything but a vector literal (a user's own
// `vectorToList xs`, or the function passed on unapplied) cannot become a
// literal: the use stays a call, and its identifier is added to `kept` so
// that the conversion's declaration stays in the program for it.
template <class B>
Syntax::Expr<Ix, B> removeCoercions(const std::string& separator, const Syntax::Decl<Ix, B>& decl,
                                    const Syntax::Expr<Ix, B>& e, std::set<Identifier>& kept) {
  using E = Syntax::Expr<Ix, B>;
  using A = Syntax::Arg<Ix, B>;
  using Syntax::BuiltinConstructor;
  using Syntax::BuiltinFunction;
  using BI = Expr::BuiltinInterface::BuiltinInterface<B>;

  const auto coercion = [&](const Syntax::Provenance& p1, const Syntax::Provenance& p2, const B& b,
                            std::vector<A> args) -> E {
    const std::optional<BuiltinFunction> fn = BI::getBuiltinFunction(b);
    const auto unchanged = [&] { return Syntax::normAppList(p1, E::Builtin(p2, b), std::move(args)); };
    if (!fn) return unchanged();
    const Doc name = [&] { return Syntax::prettyBuiltinDoc(Syntax::Builtin(*fn)); }();
    if (fn->kind() == BuiltinFunction::Kind::FromNat) {
      std::vector<const A*> explicitArgs;
      for (const A& a : args)
        if (a.visibility.isExplicit()) explicitArgs.push_back(&a);
      if (explicitArgs.size() != 1) partiallyApplied<B>(name, args, decl);
      const A& a = *explicitArgs.front();
      const Syntax::FromNatDomain dom = fn->fromNatDomain();
      if (dom == Syntax::FromNatDomain::FromNatToNat) return a.expr;
      const auto* lit = a.expr.asBuiltin();
      const std::optional<BuiltinConstructor> c = lit ? BI::getBuiltinConstructor(lit->builtin) : std::nullopt;
      if (a.relevance != Syntax::Relevance::Relevant || !c || c->kind() != BuiltinConstructor::Kind::LNat)
        partiallyApplied<B>(name, args, decl);
      const std::int64_t n = c->intValue();
      const BuiltinConstructor result = dom == Syntax::FromNatDomain::FromNatToIndex ? BuiltinConstructor::LIndex(n)
                                        : dom == Syntax::FromNatDomain::FromNatToInt ? BuiltinConstructor::LInt(n)
                                                                                      : BuiltinConstructor::LRat(mpq_class(n));
      return E::Builtin(a.expr.provenance(), BI::mkBuiltinConstructor(result));
    }
    if (fn->kind() == BuiltinFunction::Kind::FromRat) {
      if (args.size() != 1) partiallyApplied<B>(name, args, decl);
      return args.front().expr;
    }
    return unchanged();
  };
  const E withoutCoercions = Compile::Prelude::traverseBuiltinsM<B>(coercion, e);

  using Libraries::StandardLibrary::StdLibFunction;
  const Compile::Prelude::BinderHook<Ix, B> hook = [](const Syntax::Binder<Ix, B>&, const std::function<E()>& body) {
    return body();
  };
  const Compile::Prelude::FreeVarUpdate<Ix, B> conversion =
      [&](const Compile::Prelude::FreeVarTraversal<Ix, B>& traverse, const Syntax::Provenance& p1,
          const Syntax::Provenance& p2, const Identifier& g, const std::vector<A>& original) -> E {
    std::vector<A> args = original;
    for (A& a : args) a.expr = traverse(a.expr);
    const auto keptCall = [&] {
      kept.insert(g);
      return Syntax::normAppList(p1, E::FreeVar(p2, g), std::move(args));
    };
    if (isConversion(separator, g, StdLibFunction::StdVectorToVector)) {
      if (args.empty()) return keptCall();
      return args.back().expr;
    }
    if (isConversion(separator, g, StdLibFunction::StdVectorToList)) {
      if (args.empty()) return keptCall();
      const A& last = args.back();
      if (!last.visibility.isExplicit() || last.relevance != Syntax::Relevance::Relevant) return keptCall();
      const auto vec = Expr::BuiltinInterface::VecLiteral::match<Ix, B>(last.expr);
      if (!vec) return keptCall();
      const auto& [q, elemType, elems] = *vec;
      std::vector<E> xs;
      xs.reserve(elems.size());
      for (const A& x : elems) xs.push_back(x.expr);
      return Expr::BuiltinInterface::mkList<Ix, B>(q, elemType, xs);
    }
    return Syntax::normAppList(p1, E::FreeVar(p2, g), std::move(args));
  };
  return Compile::Prelude::traverseFreeVarsM<Ix, B>(hook, conversion, withoutCoercions);
}

} // namespace detail

template <class B>
std::vector<Syntax::Decl<Ix, B>> MonomorphisationFamily<B>::monomorphiseImpl(Torvane::Prelude::Logger& logger, const KeepUnused<B>& keepUnused,
                                              const std::string& separator, const std::vector<Syntax::Decl<Ix, B>>& decls) {
  using Torvane::Prelude::LoggingLevel;
  return Torvane::Prelude::logCompilerPass(logger, LoggingLevel::MinDetail, Torvane::Prelude::Doc("monomorphisation"), [&] {
    detail::Monomorphiser<B> m(logger, keepUnused, separator, decls);
    std::vector<Syntax::Decl<Ix, B>> result = m.run(decls);
    Torvane::Prelude::logCompilerPassOutput(logger, [&] { return Print::prettyFriendly(Syntax::Prog<Ix, B>{result}); });
    return result;
  });
}

template <class B>
std::string MonomorphisationFamily<B>::copyNameImpl(const std::string& separator, const Syntax::Name& name, const std::vector<Syntax::Arg<Ix, B>>& typeArgs) {
  std::string joined = name;
  for (const auto& a : typeArgs) {
    if (!a.visibility.isImplicit()) continue;
    // One line whatever the width: a name never holds a line break.
    const auto printed = Print::prettyFriendly(Compile::Prelude::WithContext(a.expr, Compile::Prelude::Contexts::NamedBoundCtx()));
    joined += separator + separator + Torvane::Prelude::layoutAsText(Torvane::Prelude::flatten(printed));
  }
  std::string out;
  out.reserve(joined.size());
  for (std::size_t k = 0; k < joined.size(); ++k) {
    if (joined.compare(k, 2, "->") == 0) {
      ++k;
      continue;
    }
    const char c = joined[k];
    if (c == ' ')
      out += separator;
    else if (c == '\\')
      out += "lam";
    else
      out += c;
  }
  return out;
}

template <class B>
Syntax::Prog<Ix, B> MonomorphisationFamily<B>::removeLiteralCoercionsImpl(const std::string& separator, const Syntax::Prog<Ix, B>& prog) {
  // The conversions' declarations are dropped unless a use had to stay a
  // call; uses come after the declarations they refer to, so the others are
  // rewritten first.
  std::set<Syntax::Identifier> kept;
  const auto rewrite = [&](const Syntax::Decl<Ix, B>& d) {
    return Syntax::traverseDecl(
        [&](const Syntax::Expr<Ix, B>& e) { return detail::removeCoercions<B>(separator, d, e, kept); }, d);
  };
  std::vector<std::optional<Syntax::Decl<Ix, B>>> rewritten(prog.decls.size());
  for (std::size_t k = 0; k < prog.decls.size(); ++k)
    if (!detail::isAnyConversion(separator, Syntax::identifierOf(prog.decls[k]))) rewritten[k] = rewrite(prog.decls[k]);
  std::vector<Syntax::Decl<Ix, B>> decls;
  decls.reserve(prog.decls.size());
  for (std::size_t k = 0; k < prog.decls.size(); ++k) {
    if (rewritten[k])
      decls.push_back(std::move(*rewritten[k]));
    else if (kept.count(Syntax::identifierOf(prog.decls[k])))
      decls.push_back(rewrite(prog.decls[k]));
  }
  return Syntax::Prog<Ix, B>{std::move(decls)};
}

} // namespace Torvane::Compile::Monomorphisation

#define TORVANE_INSTANTIATE_MONOMORPHISATION(B)                                   \
  template struct Torvane::Compile::Monomorphisation::MonomorphisationFamily<B>;
