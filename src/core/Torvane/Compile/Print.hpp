#pragma once
// Printing strategies: how every expression, value, declaration, program and
// container of them that the system shows to a user or writes to a log
// becomes a document.
//
// Entry points (the chains are fixed at build time from the object's type):
//
//   prettyFriendly(x)   messages to users: variables named after their
//                       binders, builtins converted to the standard ones,
//                       arguments and binders inserted by the type checker
//                       hidden, the surface syntax (`printExternal`).
//   prettyExternal(x)   the same, but long vector literals shortened instead
//                       of inserted arguments hidden.
//   prettyVerbose(x)    logs: bound variables as "𝓲" and the index in
//                       expressions, "𝓵" and the level in values, builtins
//                       converted, long vector literals shortened, the
//                       internal syntax (`printInternal`); an object too
//                       large for a log record is cut short ("…").
//
// Objects: de Bruijn expressions, arguments and binders paired with their
// bound context (`Contextualised`, see below), declarations and programs
// over indices, values, value arguments and value binders (bare or with a
// context), named syntax, and lists, optional values, integer-keyed maps,
// pairs and triples of these. A bare de Bruijn expression, argument or
// binder has no names for its variables: for the friendly and external
// forms pair it with its context first (`WithContext(e, NamedBoundCtx{})`
// for a closed term); the verbose form takes it bare.
//
// The context of a `Contextualised` object may be a `NamedBoundCtx` or
// anything with a `boundContextOf` overload (found by argument-dependent
// lookup) that yields one, such as the type checker's constraint context.
//
// How it works: a strategy is a type built from the steps in
// `Strategy::`; `StrategyFor<Tags, T>` derives it from a tag list and the
// object type, and `PrettyUsing<Strategy, T>` holds one implementation per
// step and object kind, each transforming the object and handing it to the
// next step. Other subsystems extend the system for their own types by
// specialising `ExtraStrategyFor` and `PrettyUsing` (the document forms of
// their structures are at the end of this file).
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Descope.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Prelude/Contextualised.hpp"
#include "Torvane/Compile/Prelude/Unnormalise.hpp"
#include "Torvane/Compile/Simplify.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Families.hpp"
#include "Torvane/Prelude/Logging/Class.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Print {

using Doc = Torvane::Prelude::Doc;
using Expr::DeBruijn::Ix;
using Expr::DeBruijn::Lv;
using Expr::Normalised::Value;
using Expr::Normalised::VArg;
using Expr::Normalised::VBinder;
using Prelude::Contextualised;
using Prelude::WithContext;
using Prelude::Contexts::NamedBoundCtx;
using Syntax::Builtin;
using Syntax::Name;
using Syntax::NamedArg;
using Syntax::NamedBinder;
using Syntax::NamedDecl;
using Syntax::NamedExpr;
using Syntax::NamedProg;

// ===========================================================================
// Display simplifications of named syntax over the standard builtins.

// The display simplifications (Compile/Simplify.hpp): `uninsert` removes
// what the type checker inserted, so a checked term reads like its source;
// `shortenVec` shortens long vector literals.
using Simplify::shortenVec;
using Simplify::uninsert;

// ===========================================================================
// Builtin conversion: every builtin occurrence of a named object over B
// rewritten to the standard builtins with `convertBuiltin` (an occurrence
// applied to arguments whose conversion is itself an application is merged
// into one application with the occurrence's provenance). Defined in
// Print.tpp, instantiated per builtin set (`ConvertBuiltinsFamily<B>`).

template <class B>
struct ConvertBuiltinsFamily;

template <class B>
NamedExpr convertBuiltins(const Syntax::Expr<Name, B>& e) {
  return ConvertBuiltinsFamily<B>::convertBuiltinsImpl(e);
}
template <class B>
NamedArg convertBuiltins(const Syntax::Arg<Name, B>& a) {
  return ConvertBuiltinsFamily<B>::convertBuiltinsImpl(a);
}
template <class B>
NamedBinder convertBuiltins(const Syntax::Binder<Name, B>& b) {
  return ConvertBuiltinsFamily<B>::convertBuiltinsImpl(b);
}
template <class B>
NamedDecl convertBuiltins(const Syntax::Decl<Name, B>& d) {
  return ConvertBuiltinsFamily<B>::convertBuiltinsImpl(d);
}
template <class B>
NamedProg convertBuiltins(const Syntax::Prog<Name, B>& p) {
  return ConvertBuiltinsFamily<B>::convertBuiltinsImpl(p);
}

// The family's functions, instantiated together for a builtin set with
// `template struct ConvertBuiltinsFamily<B>;` (see the layer's Instantiate.tpp); the free
// functions above forward to these members.
template <class B>
struct ConvertBuiltinsFamily {
  TORVANE_FAMILY_OF_LAYER(Expr, B);
  static NamedExpr convertBuiltinsImpl(const Syntax::Expr<Name, B>& e);
  static NamedArg convertBuiltinsImpl(const Syntax::Arg<Name, B>& a);
  static NamedBinder convertBuiltinsImpl(const Syntax::Binder<Name, B>& b);
  static NamedDecl convertBuiltinsImpl(const Syntax::Decl<Name, B>& d);
  static NamedProg convertBuiltinsImpl(const Syntax::Prog<Name, B>& p);
};

// ===========================================================================
// Strategies and tags.

// The target language of `PrintAs`: the language's own syntax and the
// syntax library's external form are both the surface syntax.
enum class Lang : std::uint8_t { TorvaneLang, External, Internal };

namespace Strategy {
template <Lang L>
struct PrintAs {};
template <class Next>
struct ConvertBuiltins {};
template <class Next>
struct DescopeNaively {};
template <class Next>
struct DescopeWithNames {};
template <class Next>
struct Denormalise {};
template <class Next>
struct DiscardConstraintCtx {};
template <class Next>
struct KeepConstraintCtx {};
template <class Next>
struct UninsertArgsAndBinders {};
template <class Next>
struct ShortenVectors {};
template <class First, class Second>
struct MapTuple2 {};
template <class First, class Second, class Third>
struct MapTuple3 {};
template <class Element>
struct Opaque {};
struct Pretty {};
} // namespace Strategy

namespace Tags {
template <Lang L>
struct As {};
template <class Rest>
struct Named {};
template <class Rest>
struct Unnamed {};
template <class Rest>
struct Uninserted {};
template <class Rest>
struct ShortVectors {};
template <class Rest>
struct StandardiseBuiltin {};
} // namespace Tags

using FriendlyTags = Tags::Named<Tags::StandardiseBuiltin<Tags::Uninserted<Tags::As<Lang::External>>>>;
using ExternalTags = Tags::Named<Tags::StandardiseBuiltin<Tags::ShortVectors<Tags::As<Lang::External>>>>;
using VerboseTags = Tags::Unnamed<Tags::StandardiseBuiltin<Tags::ShortVectors<Tags::As<Lang::Internal>>>>;

// ===========================================================================
// Object kinds.

enum class SyntaxKind : std::uint8_t { Expr, Arg, Binder, Decl, Prog };

// Expressions, arguments, binders, declarations and programs over a
// variable type and builtin set.
template <class T>
struct SyntaxTraits {
  static constexpr bool isSyntax = false;
};
template <class Var, class B>
struct SyntaxTraits<Syntax::Expr<Var, B>> {
  static constexpr bool isSyntax = true;
  static constexpr SyntaxKind kind = SyntaxKind::Expr;
  using VarType = Var;
  using BuiltinSet = B;
  template <class V2, class B2>
  using Rebind = Syntax::Expr<V2, B2>;
};
template <class Var, class B>
struct SyntaxTraits<Syntax::GenericArg<Syntax::Expr<Var, B>>> : SyntaxTraits<Syntax::Expr<Var, B>> {
  static constexpr SyntaxKind kind = SyntaxKind::Arg;
  template <class V2, class B2>
  using Rebind = Syntax::Arg<V2, B2>;
};
template <class Var, class B>
struct SyntaxTraits<Syntax::GenericBinder<Syntax::Expr<Var, B>>> : SyntaxTraits<Syntax::Expr<Var, B>> {
  static constexpr SyntaxKind kind = SyntaxKind::Binder;
  template <class V2, class B2>
  using Rebind = Syntax::Binder<V2, B2>;
};
template <class Var, class B>
struct SyntaxTraits<Syntax::Decl<Var, B>> : SyntaxTraits<Syntax::Expr<Var, B>> {
  static constexpr SyntaxKind kind = SyntaxKind::Decl;
  template <class V2, class B2>
  using Rebind = Syntax::Decl<V2, B2>;
};
template <class Var, class B>
struct SyntaxTraits<Syntax::Prog<Var, B>> : SyntaxTraits<Syntax::Expr<Var, B>> {
  static constexpr SyntaxKind kind = SyntaxKind::Prog;
  template <class V2, class B2>
  using Rebind = Syntax::Prog<V2, B2>;
};

template <class T>
concept NamedSyntax = SyntaxTraits<T>::isSyntax && std::is_same_v<typename SyntaxTraits<T>::VarType, Name>;
template <class T>
concept NamedStandardSyntax = NamedSyntax<T> && std::is_same_v<typename SyntaxTraits<T>::BuiltinSet, Builtin>;
template <class T>
concept IxSyntax = SyntaxTraits<T>::isSyntax && std::is_same_v<typename SyntaxTraits<T>::VarType, Ix>;
// Expressions, arguments and binders over indices: their variables need a
// context to be named.
template <class T>
concept IxTerm = IxSyntax<T> && (SyntaxTraits<T>::kind == SyntaxKind::Expr || SyntaxTraits<T>::kind == SyntaxKind::Arg ||
                                 SyntaxTraits<T>::kind == SyntaxKind::Binder);
// Declarations and programs over indices: closed, named from the empty
// context.
template <class T>
concept IxDeclOrProg = IxSyntax<T> && (SyntaxTraits<T>::kind == SyntaxKind::Decl || SyntaxTraits<T>::kind == SyntaxKind::Prog);

template <class T>
using NamedOf = typename SyntaxTraits<T>::template Rebind<Name, typename SyntaxTraits<T>::BuiltinSet>;
template <class T>
using StandardOf = typename SyntaxTraits<T>::template Rebind<Name, Builtin>;

// Values, value arguments and value binders, with the de Bruijn and named
// syntax they become.
template <class T>
struct ValueTraits {
  static constexpr bool isValue = false;
};
template <class B>
struct ValueTraits<Value<B>> {
  static constexpr bool isValue = true;
  using BuiltinSet = B;
  using IxForm = Syntax::Expr<Ix, B>;
  using NamedForm = Syntax::Expr<Name, B>;
};
template <class B>
struct ValueTraits<VArg<B>> {
  static constexpr bool isValue = true;
  using BuiltinSet = B;
  using IxForm = Syntax::Arg<Ix, B>;
  using NamedForm = Syntax::Arg<Name, B>;
};
template <class B>
struct ValueTraits<VBinder<B>> {
  static constexpr bool isValue = true;
  using BuiltinSet = B;
  using IxForm = Syntax::Binder<Ix, B>;
  using NamedForm = Syntax::Binder<Name, B>;
};
template <class T>
concept ValueLike = ValueTraits<T>::isValue;

// Containers printed element by element.
template <class T>
struct ContainerTraits {
  static constexpr bool isContainer = false;
};
template <class T>
struct ContainerTraits<std::vector<T>> {
  static constexpr bool isContainer = true;
  template <class U>
  using Rebind = std::vector<U>;
  using Element = T;
};
template <class T>
struct ContainerTraits<std::optional<T>> {
  static constexpr bool isContainer = true;
  template <class U>
  using Rebind = std::optional<U>;
  using Element = T;
};
template <class T>
struct ContainerTraits<std::map<std::int64_t, T>> {
  static constexpr bool isContainer = true;
  template <class U>
  using Rebind = std::map<std::int64_t, U>;
  using Element = T;
};

template <class T>
struct IsContextualised : std::false_type {};
template <class T, class C>
struct IsContextualised<Contextualised<T, C>> : std::true_type {};

// Objects printed in their own document form.
template <class T>
concept PrettyScalar = std::is_integral_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, Doc>;

// ===========================================================================
// Deriving a strategy from tags and the object type.

// Specialise (with a nested `type`) to give a type of another subsystem its
// strategy, for example a contextualised typing constraint:
//   template <class Tags, class B>
//   struct ExtraStrategyFor<Tags, Contextualised<Constraint<B>, ConstraintContext<B>>> {
//     using type = std::conditional_t<isNamedTags<Tags>,
//         Strategy::KeepConstraintCtx<StrategyFor<Tags, Contextualised<Value<B>, NamedBoundCtx>>>,
//         Strategy::DiscardConstraintCtx<StrategyFor<Tags, Value<B>>>>;
//   };
template <class Tags, class T>
struct ExtraStrategyFor {};

namespace detail {
template <class Tags, class T>
constexpr auto strategyFor();
} // namespace detail

template <class Tags, class T>
using StrategyFor = typename decltype(detail::strategyFor<Tags, T>())::type;

namespace detail {

template <class Tags>
struct NamedTagsTraits {
  static constexpr bool named = false;
};
template <class R>
struct NamedTagsTraits<Tags::Named<R>> {
  static constexpr bool named = true;
};
template <class R>
struct NamedTagsTraits<Tags::Uninserted<R>> : NamedTagsTraits<R> {};
template <class R>
struct NamedTagsTraits<Tags::ShortVectors<R>> : NamedTagsTraits<R> {};
template <class R>
struct NamedTagsTraits<Tags::StandardiseBuiltin<R>> : NamedTagsTraits<R> {};

template <class T>
inline constexpr bool alwaysFalse = false;

template <class S>
using Is = std::type_identity<S>;

template <class T>
struct TagHead;
template <Lang L>
struct TagHead<Tags::As<L>> {
  static constexpr int head = 0;
  static constexpr Lang lang = L;
};
template <class R>
struct TagHead<Tags::Named<R>> {
  static constexpr int head = 1;
  using Rest = R;
};
template <class R>
struct TagHead<Tags::Unnamed<R>> {
  static constexpr int head = 2;
  using Rest = R;
};
template <class R>
struct TagHead<Tags::Uninserted<R>> {
  static constexpr int head = 3;
  using Rest = R;
};
template <class R>
struct TagHead<Tags::ShortVectors<R>> {
  static constexpr int head = 4;
  using Rest = R;
};
template <class R>
struct TagHead<Tags::StandardiseBuiltin<R>> {
  static constexpr int head = 5;
  using Rest = R;
};

// Syntax, values and scalars: the first tag that applies to the object picks
// the next step; a tag that does not apply is skipped.
template <class TagList, class T>
constexpr auto objectStrategy() {
  using H = TagHead<TagList>;
  if constexpr (H::head == 0) {
    static_assert(NamedStandardSyntax<T>,
                  "printing: only named syntax over the standard builtins can be printed as a language");
    return Is<Strategy::PrintAs<H::lang>>{};
  } else {
    using Rest = typename H::Rest;
    if constexpr (H::head == 1) {  // Named
      if constexpr (IxDeclOrProg<T>) {
        return Is<Strategy::DescopeWithNames<StrategyFor<Rest, NamedOf<T>>>>{};
      } else if constexpr (ValueLike<T>) {
        return Is<Strategy::Denormalise<
            StrategyFor<TagList, Contextualised<typename ValueTraits<T>::IxForm, NamedBoundCtx>>>>{};
      } else if constexpr (IxTerm<T>) {
        static_assert(alwaysFalse<T>,
                      "printing with names: pair a de Bruijn expression, argument or binder with its bound context "
                      "(WithContext(x, NamedBoundCtx{}) for a closed term)");
        return Is<void>{};
      } else {
        return Is<StrategyFor<Rest, T>>{};
      }
    } else if constexpr (H::head == 2) {  // Unnamed
      if constexpr (IxSyntax<T>) {
        return Is<Strategy::DescopeNaively<StrategyFor<Rest, NamedOf<T>>>>{};
      } else if constexpr (ValueLike<T>) {
        return Is<Strategy::DescopeNaively<StrategyFor<Rest, typename ValueTraits<T>::NamedForm>>>{};
      } else {
        return Is<StrategyFor<Rest, T>>{};
      }
    } else if constexpr (H::head == 3) {  // Uninserted
      if constexpr (NamedStandardSyntax<T>)
        return Is<Strategy::UninsertArgsAndBinders<StrategyFor<Rest, T>>>{};
      else
        return Is<StrategyFor<Rest, T>>{};
    } else if constexpr (H::head == 4) {  // ShortVectors
      if constexpr (NamedStandardSyntax<T>)
        return Is<Strategy::ShortenVectors<StrategyFor<Rest, T>>>{};
      else
        return Is<StrategyFor<Rest, T>>{};
    } else {  // StandardiseBuiltin
      if constexpr (NamedSyntax<T> && !NamedStandardSyntax<T>)
        return Is<Strategy::ConvertBuiltins<StrategyFor<Rest, StandardOf<T>>>>{};
      else
        return Is<StrategyFor<Rest, T>>{};
    }
  }
}

// A contextualised object: under naming tags it is descoped (or quoted and
// then descoped) against its context; under naive tags its context is
// dropped (see PrettyUsing<DescopeNaively<S>, Contextualised<T, C>>).
template <class TagList, class T, class C>
constexpr auto contextualisedStrategy() {
  using H = TagHead<TagList>;
  if constexpr (H::head == 0) {
    static_assert(alwaysFalse<T>, "printing: no strategy for this contextualised object");
    return Is<void>{};
  } else {
    using Rest = typename H::Rest;
    if constexpr (H::head == 1) {
      if constexpr (IxTerm<T>) {
        return Is<Strategy::DescopeWithNames<StrategyFor<Rest, NamedOf<T>>>>{};
      } else if constexpr (ValueLike<T>) {
        return Is<Strategy::Denormalise<StrategyFor<TagList, Contextualised<typename ValueTraits<T>::IxForm, C>>>>{};
      } else {
        static_assert(alwaysFalse<T>, "printing with names: no strategy for this contextualised object");
        return Is<void>{};
      }
    } else if constexpr (H::head == 2) {
      return Is<StrategyFor<TagList, T>>{};
    } else {
      return Is<StrategyFor<Rest, Contextualised<T, C>>>{};
    }
  }
}

template <class TagList, class T>
constexpr auto strategyFor() {
  if constexpr (requires { typename ExtraStrategyFor<TagList, T>::type; }) {
    return Is<typename ExtraStrategyFor<TagList, T>::type>{};
  } else if constexpr (ContainerTraits<T>::isContainer) {
    return Is<Strategy::Opaque<StrategyFor<TagList, typename ContainerTraits<T>::Element>>>{};
  } else if constexpr (IsContextualised<T>::value) {
    using X = decltype(T::objectIn);
    using C = decltype(T::contextOf);
    if constexpr (ContainerTraits<X>::isContainer) {
      return Is<Strategy::Opaque<StrategyFor<TagList, Contextualised<typename ContainerTraits<X>::Element, C>>>>{};
    } else if constexpr (IsContextualised<X>::value) {
      static_assert(alwaysFalse<T>, "printing: nested contexts");
      return Is<void>{};
    } else {
      return contextualisedStrategy<TagList, X, C>();
    }
  } else if constexpr (PrettyScalar<T>) {
    return Is<Strategy::Pretty>{};
  } else {
    return objectStrategy<TagList, T>();
  }
}

} // namespace detail

// Pairs and triples (bare or with a context shared by the components).
template <class TagList, class A, class B>
struct ExtraStrategyFor<TagList, std::pair<A, B>> {
  using type = Strategy::MapTuple2<StrategyFor<TagList, A>, StrategyFor<TagList, B>>;
};
template <class TagList, class A, class B, class C>
struct ExtraStrategyFor<TagList, std::tuple<A, B, C>> {
  using type = Strategy::MapTuple3<StrategyFor<TagList, A>, StrategyFor<TagList, B>, StrategyFor<TagList, C>>;
};
template <class TagList, class A, class B, class Ctx>
struct ExtraStrategyFor<TagList, Contextualised<std::pair<A, B>, Ctx>> {
  using type =
      Strategy::MapTuple2<StrategyFor<TagList, Contextualised<A, Ctx>>, StrategyFor<TagList, Contextualised<B, Ctx>>>;
};
template <class TagList, class A, class B, class C, class Ctx>
struct ExtraStrategyFor<TagList, Contextualised<std::tuple<A, B, C>, Ctx>> {
  using type = Strategy::MapTuple3<StrategyFor<TagList, Contextualised<A, Ctx>>, StrategyFor<TagList, Contextualised<B, Ctx>>,
                                   StrategyFor<TagList, Contextualised<C, Ctx>>>;
};

// Whether a tag list names variables after their binders (its first
// context tag is `Named`).
template <class TagList>
inline constexpr bool isNamedTags = detail::NamedTagsTraits<TagList>::named;

// ===========================================================================
// The steps.

// One implementation per step and object kind (specialisations below).
template <class S, class T>
struct PrettyUsing;

// Prints x with the implementation of strategy S.
template <class S, class T>
Doc prettyUsing(const T& x) {
  return PrettyUsing<S, T>::prettyUsing(x);
}

template <class T>
Doc prettyFriendly(const T& x) {
  return prettyUsing<StrategyFor<FriendlyTags, T>, T>(x);
}
template <class T>
Doc prettyExternal(const T& x) {
  return prettyUsing<StrategyFor<ExternalTags, T>, T>(x);
}
template <class T>
Doc prettyVerbose(const T& x) {
  return prettyUsing<StrategyFor<VerboseTags, T>, T>(x);
}

namespace detail {
// The named bound context of any context type.
template <class C>
NamedBoundCtx namesOf(const C& ctx) {
  using Prelude::Contexts::boundContextOf;
  return NamedBoundCtx(boundContextOf(ctx));
}
// A program: each declaration printed, consecutive ones separated by two
// line breaks; no declarations give the empty document.
template <class F>
Doc joinDecls(const NamedProg& p, F&& printDecl) {
  std::vector<Doc> docs;
  docs.reserve(p.decls.size());
  for (const auto& d : p.decls) docs.push_back(printDecl(d));
  return Torvane::Prelude::concatWith(docs, Torvane::Prelude::line() + Torvane::Prelude::line());
}
} // namespace detail

// ---- PrintAs -----------------------------------------------------------------

template <Lang L, NamedStandardSyntax T>
struct PrettyUsing<Strategy::PrintAs<L>, T> {
  static Doc prettyUsing(const T& x) {
    if constexpr (SyntaxTraits<T>::kind == SyntaxKind::Prog) {
      return detail::joinDecls(x, [](const NamedDecl& d) { return PrettyUsing<Strategy::PrintAs<L>, NamedDecl>::prettyUsing(d); });
    } else if constexpr (L == Lang::Internal) {
      return Syntax::printInternal(x);
    } else {
      return Syntax::printExternal(x);
    }
  }
};

// ---- ConvertBuiltins -------------------------------------------------------------

template <class S, NamedSyntax T>
struct PrettyUsing<Strategy::ConvertBuiltins<S>, T> {
  static Doc prettyUsing(const T& x) { return Print::prettyUsing<S>(convertBuiltins(x)); }
};

// ---- DescopeNaively ------------------------------------------------------------

// The naive (log) chain converts and prints an object only up to a budget
// of nodes; the rest is shown as "…", so logging a huge term costs a
// bounded amount. A log record shows only its first maxLogRecordBytes
// bytes, so the budget starts small and grows (up to maxVerboseNodes) only
// while the elided part would fall within what a record shows: a record
// costs about what it shows, and an object that fits is printed whole.
inline constexpr std::size_t minVerboseNodes = 512;
inline constexpr std::size_t maxVerboseNodes = 8192;

template <class S, class T>
  requires IxSyntax<T> || ValueLike<T>
struct PrettyUsing<Strategy::DescopeNaively<S>, T> {
  static Doc prettyUsing(const T& x) {
    for (std::size_t nodes = minVerboseNodes;; nodes *= 4) {
      Descope::NodeBudget budget{nodes};
      Doc doc = Print::prettyUsing<S>(Descope::descopeNaiveUpTo(budget, x));
      if (budget.left > 0 || nodes >= maxVerboseNodes) return doc;
      Torvane::Prelude::PartialLayout shown =
          Torvane::Prelude::layoutAsTextUpTo(doc, Torvane::Prelude::maxLogRecordBytes);
      if (!shown.complete && shown.text.find(Descope::elidedTermName) == std::string::npos) return doc;
    }
  }
};
// A naive chain drops the context.
template <class S, class T, class C>
struct PrettyUsing<Strategy::DescopeNaively<S>, Contextualised<T, C>> {
  static Doc prettyUsing(const Contextualised<T, C>& x) {
    return Print::prettyUsing<Strategy::DescopeNaively<S>>(x.objectIn);
  }
};

// ---- DescopeWithNames ----------------------------------------------------------

template <class S, IxTerm T, class C>
struct PrettyUsing<Strategy::DescopeWithNames<S>, Contextualised<T, C>> {
  static Doc prettyUsing(const Contextualised<T, C>& x) {
    return Print::prettyUsing<S>(Descope::descopeNamed(WithContext(x.objectIn, detail::namesOf(x.contextOf))));
  }
};
template <class S, IxDeclOrProg T>
struct PrettyUsing<Strategy::DescopeWithNames<S>, T> {
  static Doc prettyUsing(const T& x) { return Print::prettyUsing<S>(Descope::descopeNamed(x)); }
};

// ---- Denormalise -----------------------------------------------------------------

// Quoted at the length of its context, with the empty provenance; the
// result keeps the context.
template <class S, ValueLike T, class C>
struct PrettyUsing<Strategy::Denormalise<S>, Contextualised<T, C>> {
  static Doc prettyUsing(const Contextualised<T, C>& x) {
    const auto size = static_cast<std::int64_t>(detail::namesOf(x.contextOf).size());
    return Print::prettyUsing<S>(WithContext(Prelude::Unnormalise::unnormalise(Lv(size), x.objectIn), x.contextOf));
  }
};
// A bare value is quoted at depth 0 and named from the empty context.
template <class S, ValueLike T>
struct PrettyUsing<Strategy::Denormalise<S>, T> {
  static Doc prettyUsing(const T& x) {
    return Print::prettyUsing<S>(WithContext(Prelude::Unnormalise::unnormalise(Lv(0), x), NamedBoundCtx{}));
  }
};

// ---- UninsertArgsAndBinders, ShortenVectors --------------------------------------------

template <class S, NamedStandardSyntax T>
struct PrettyUsing<Strategy::UninsertArgsAndBinders<S>, T> {
  static Doc prettyUsing(const T& x) { return Print::prettyUsing<S>(uninsert(x)); }
};
template <class S, NamedStandardSyntax T>
struct PrettyUsing<Strategy::ShortenVectors<S>, T> {
  static Doc prettyUsing(const T& x) { return Print::prettyUsing<S>(shortenVec(x)); }
};

// ---- Opaque: containers ----------------------------------------------------------

// A list: the document library's list form ("[a, b]" when it fits, one
// element per line otherwise).
template <class S, class T>
struct PrettyUsing<Strategy::Opaque<S>, std::vector<T>> {
  static Doc prettyUsing(const std::vector<T>& xs) {
    std::vector<Doc> docs;
    docs.reserve(xs.size());
    for (const T& x : xs) docs.push_back(Print::prettyUsing<S>(x));
    return Torvane::Prelude::prettyList(docs);
  }
};
// An optional value: nothing as the empty document, a present one as itself.
template <class S, class T>
struct PrettyUsing<Strategy::Opaque<S>, std::optional<T>> {
  static Doc prettyUsing(const std::optional<T>& x) { return x ? Print::prettyUsing<S>(*x) : Doc(); }
};
// An integer-keyed map: the map form, keys in decimal, ascending.
template <class S, class T>
struct PrettyUsing<Strategy::Opaque<S>, std::map<std::int64_t, T>> {
  static Doc prettyUsing(const std::map<std::int64_t, T>& m);
};
// A container with a context: every element paired with the context.
template <class S, class X, class C>
  requires ContainerTraits<X>::isContainer
struct PrettyUsing<Strategy::Opaque<S>, Contextualised<X, C>> {
  static Doc prettyUsing(const Contextualised<X, C>& x) {
    using Element = typename ContainerTraits<X>::Element;
    using Paired = typename ContainerTraits<X>::template Rebind<Contextualised<Element, C>>;
    Paired out;
    if constexpr (std::is_same_v<X, std::optional<Element>>) {
      if (x.objectIn) out = WithContext(*x.objectIn, x.contextOf);
    } else if constexpr (std::is_same_v<X, std::vector<Element>>) {
      out.reserve(x.objectIn.size());
      for (const Element& e : x.objectIn) out.push_back(WithContext(e, x.contextOf));
    } else {
      for (const auto& [k, e] : x.objectIn) out.emplace(k, WithContext(e, x.contextOf));
    }
    return PrettyUsing<Strategy::Opaque<S>, Paired>::prettyUsing(out);
  }
};

// ---- MapTuple2, MapTuple3 ----------------------------------------------------------

// "(a, b)"
template <class S1, class S2, class A, class B>
struct PrettyUsing<Strategy::MapTuple2<S1, S2>, std::pair<A, B>> {
  static Doc prettyUsing(const std::pair<A, B>& x) {
    return Doc("(") + Print::prettyUsing<S1>(x.first) + Doc(", ") + Print::prettyUsing<S2>(x.second) + Doc(")");
  }
};
template <class S1, class S2, class A, class B, class C>
struct PrettyUsing<Strategy::MapTuple2<S1, S2>, Contextualised<std::pair<A, B>, C>> {
  static Doc prettyUsing(const Contextualised<std::pair<A, B>, C>& x) {
    return PrettyUsing<Strategy::MapTuple2<S1, S2>, std::pair<Contextualised<A, C>, Contextualised<B, C>>>::prettyUsing(
        {WithContext(x.objectIn.first, x.contextOf), WithContext(x.objectIn.second, x.contextOf)});
  }
};
// "(a, b, c)"
template <class S1, class S2, class S3, class A, class B, class C>
struct PrettyUsing<Strategy::MapTuple3<S1, S2, S3>, std::tuple<A, B, C>> {
  static Doc prettyUsing(const std::tuple<A, B, C>& x) {
    return Doc("(") + Print::prettyUsing<S1>(std::get<0>(x)) + Doc(", ") + Print::prettyUsing<S2>(std::get<1>(x)) +
           Doc(", ") + Print::prettyUsing<S3>(std::get<2>(x)) + Doc(")");
  }
};
template <class S1, class S2, class S3, class A, class B, class C, class Ctx>
struct PrettyUsing<Strategy::MapTuple3<S1, S2, S3>, Contextualised<std::tuple<A, B, C>, Ctx>> {
  static Doc prettyUsing(const Contextualised<std::tuple<A, B, C>, Ctx>& x) {
    const auto& [a, b, c] = x.objectIn;
    return PrettyUsing<Strategy::MapTuple3<S1, S2, S3>,
                       std::tuple<Contextualised<A, Ctx>, Contextualised<B, Ctx>, Contextualised<C, Ctx>>>::
        prettyUsing({WithContext(a, x.contextOf), WithContext(b, x.contextOf), WithContext(c, x.contextOf)});
  }
};

// ---- Pretty ----------------------------------------------------------------------

template <PrettyScalar T>
struct PrettyUsing<Strategy::Pretty, T> {
  static Doc prettyUsing(const T& x) {
    if constexpr (std::is_same_v<T, Doc>)
      return x;
    else
      return Torvane::Prelude::pretty(x);
  }
};

// ===========================================================================
// Document forms of other subsystems' structures, for their PrettyUsing
// specialisations (`KeepConstraintCtx` gives the sides of a constraint the
// bound context of its constraint context, `DiscardConstraintCtx` prints
// them bare; each then prints them with the next step).

// A meta-variable in the syntax library's form ("?3").
Doc prettyMetaID(const Syntax::MetaID& m);
// "#<id>.  <lhs> ~ <rhs>"
Doc prettyUnificationConstraint(std::int64_t constraintID, const Doc& lhs, const Doc& rhs);
// "#<id>.  <meta> <= <goal>"
Doc prettyInstanceConstraint(std::int64_t constraintID, const Syntax::MetaID& solutionMeta, const Doc& goal);
// A meta-variable map: the map form, keys as meta-variables, in the given
// (ascending) order.
Doc prettyMetaMapEntries(const std::vector<std::pair<Syntax::MetaID, Doc>>& entries);
// A conjunction list: the conjuncts in order, separated by line breaks.
Doc prettyConjunctAll(const std::vector<Doc>& conjuncts);
// A disjunction list: the first disjunct, each further one after a line
// break, "or" and a space.
Doc prettyDisjunctAll(const std::vector<Doc>& disjuncts);
// A trivial boolean structure: "True" or "False".
Doc prettyTrivial(bool value);
// A boolean structure node on one line: "<l> and <r>", "<l> or <r>".
Doc prettyConjunct(const Doc& left, const Doc& right);
Doc prettyDisjunct(const Doc& left, const Doc& right);

// An integer-keyed map of documents: the map form, keys in decimal,
// ascending.
Doc prettyIntMapDocs(const std::map<std::int64_t, Doc>& entries);

// ---- out-of-line members ---------------------------------------------------------

template <class S, class T>
Doc PrettyUsing<Strategy::Opaque<S>, std::map<std::int64_t, T>>::prettyUsing(const std::map<std::int64_t, T>& m) {
  std::map<std::int64_t, Doc> docs;
  for (const auto& [k, v] : m) docs.emplace_hint(docs.end(), k, Print::prettyUsing<S>(v));
  return prettyIntMapDocs(docs);
}

} // namespace Torvane::Compile::Print
