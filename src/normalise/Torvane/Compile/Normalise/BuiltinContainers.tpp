#pragma once
// Definitions of the evaluators of conditionals and containers declared in
// Builtin.hpp: if, ann, at, indices, consVector, the folds, the maps and
// zipWith. Included by Builtin.tpp.
//
// Lists are nested `Cons` values (a 100,000-element list is 100,000 deep),
// so the list evaluators walk them with loops: they collect the heads down
// to the first tail that is not a `Cons`, then apply the function in the
// order the fold or map prescribes, and rebuild the result from its end.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Compile/Normalise/Builtin.hpp"
#include "Torvane/Compile/Normalise/Literals.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Compile::Normalise::Builtin {

template <class B>
Result<B> BuiltinEvalFamily<B>::evalIfImpl(const Args<B>& args) {
  if (args.size() != 3) return std::nullopt;
  std::optional<bool> c = Literals::getBoolLiteral<B>(args[0]);
  if (!c) return std::nullopt;
  return *c ? args[1] : args[2];
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalAnnImpl(const Args<B>& args) {
  if (args.size() != 2) return std::nullopt;
  return args[1];
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalAtImpl(const Args<B>& args) {
  if (args.size() != 2) return std::nullopt;
  // The element is read in place: the vector's elements are not copied out
  // to pick one.
  const Spine<B>* spine = Literals::vecLiteralSpine<B>(args[0]);
  if (!spine) return std::nullopt;
  std::optional<std::int64_t> i = Literals::getIndexLiteral<B>(args[1]);
  if (!i) return std::nullopt;
  std::int64_t seen = 0;
  for (const VArg<B>& a : *spine)
    if (a.visibility.isExplicit()) {
      if (seen == *i) return a.expr;
      ++seen;
    }
  Syntax::developerError("out of bounds error: " + std::to_string(seen) + " <= " + std::to_string(*i));
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalIndicesImpl(const Args<B>& args) {
  if (args.size() != 1) return std::nullopt;
  std::optional<std::int64_t> n = Literals::getNatLiteral<B>(args[0]);
  if (!n || *n > maxUnrolledVectorLength) return std::nullopt;
  std::vector<Value<B>> elements;
  if (*n > 0) elements.reserve(static_cast<std::size_t>(*n));
  for (std::int64_t k = 0; k < *n; ++k) elements.push_back(Literals::mkIndexLiteral<B>(k));
  return Literals::mkVLVec<B>(std::move(elements));
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalConsVectorImpl(const Args<B>& args) {
  if (args.size() != 2) return std::nullopt;
  auto elements = Literals::vecLiteralElements<B>(args[1]);
  if (!elements) return std::nullopt;
  std::vector<Value<B>> values;
  values.reserve(elements->size() + 1);
  values.push_back(args[0]);
  for (const VArg<B>& a : *elements) values.push_back(a.expr);
  return Literals::mkVLVec<B>(std::move(values));
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalFoldImpl(FoldDomain d, const EvalApp<B>& evalApp, const Args<B>& args) {
  return d == FoldDomain::FoldList ? evalFoldList<B>(evalApp, args) : evalFoldVector<B>(evalApp, args);
}

namespace detail {

// The heads of a list value down to its first tail that is not a `Cons`
// with two explicit arguments. `end` is that tail as an argument of the
// last `Cons` (unset when the list itself is not a `Cons`), `endIsNil`
// whether it is `Nil`.
template <class B>
struct ListWalk {
  std::vector<VArg<B>> heads;
  std::optional<VArg<B>> end;
  bool endIsNil = false;
};

template <class B>
ListWalk<B> walkList(const Value<B>& xs) {
  ListWalk<B> walk;
  Value<B> current = xs;
  while (auto parts = Literals::consParts<B>(current)) {
    walk.heads.push_back(std::move(parts->first));
    current = parts->second.expr;
    walk.end = std::move(parts->second);
  }
  walk.endIsNil = Literals::isNil<B>(current);
  return walk;
}

// The spine of a call of a function applied element by element, one
// spine refilled for every call (see `EvalApp`): a callee that only reads
// it leaves its storage for the next call.
template <class B>
class CallSpine {
public:
  Spine<B>&& of(const VArg<B>& x) {
    spine_.clear();
    spine_.push_back(x);
    return std::move(spine_);
  }
  Spine<B>&& of(const VArg<B>& x, VArg<B> y) {
    spine_.clear();
    spine_.reserve(2);
    spine_.push_back(x);
    spine_.push_back(std::move(y));
    return std::move(spine_);
  }

private:
  Spine<B> spine_;
};

} // namespace detail

template <class B>
Result<B> BuiltinEvalFamily<B>::evalFoldListImpl(const EvalApp<B>& evalApp, const Args<B>& args) {
  if (args.size() != 3) return std::nullopt;
  const Value<B>& f = args[0];
  const Value<B>& e = args[1];
  const Value<B>& xs = args[2];
  if (Literals::isNil<B>(xs)) return e;
  if (!Literals::consParts<B>(xs)) return std::nullopt;

  detail::ListWalk<B> walk = detail::walkList<B>(xs);
  Value<B> acc;
  if (walk.endIsNil) {
    acc = e;
  } else {
    acc = Literals::mkStuckFunction<B>(
        BuiltinFunction::Fold(FoldDomain::FoldList),
        Spine<B>{Literals::explicitVArg<B>(f), Literals::explicitVArg<B>(e), *walk.end});
  }
  detail::CallSpine<B> call;
  for (std::size_t k = walk.heads.size(); k-- > 0;)
    acc = evalApp(f, call.of(walk.heads[k], Literals::explicitVArg<B>(std::move(acc))));
  return acc;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalFoldVectorImpl(const EvalApp<B>& evalApp, const Args<B>& args) {
  if (args.size() != 3) return std::nullopt;
  const Spine<B>* elements = Literals::vecLiteralSpine<B>(args[2]);
  if (!elements) return std::nullopt;
  const Value<B>& f = args[0];
  Value<B> acc = args[1];
  detail::CallSpine<B> call;
  for (auto it = elements->rbegin(); it != elements->rend(); ++it)
    if (it->visibility.isExplicit()) acc = evalApp(f, call.of(*it, Literals::explicitVArg<B>(std::move(acc))));
  return acc;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalMapListImpl(const EvalApp<B>& evalApp, const Args<B>& args) {
  if (args.size() != 2) return std::nullopt;
  const Value<B>& f = args[0];
  const Value<B>& xs = args[1];
  if (Literals::isNil<B>(xs)) return xs;
  if (!Literals::consParts<B>(xs)) return std::nullopt;

  detail::ListWalk<B> walk = detail::walkList<B>(xs);
  std::vector<Value<B>> mapped;
  mapped.reserve(walk.heads.size());
  detail::CallSpine<B> call;
  for (const VArg<B>& x : walk.heads) mapped.push_back(evalApp(f, call.of(x)));

  Value<B> acc;
  if (walk.endIsNil)
    acc = walk.end->expr;
  else
    acc = Literals::mkStuckFunction<B>(BuiltinFunction::MapList(), Spine<B>{Literals::explicitVArg<B>(f), *walk.end});
  const B cons = Expr::BuiltinInterface::mkBuiltinConstructor<B>(Syntax::BuiltinConstructor::Cons());
  for (std::size_t k = mapped.size(); k-- > 0;)
    acc = Value<B>::VBuiltin(cons, Spine<B>{Literals::explicitVArg<B>(std::move(mapped[k])),
                                            Literals::explicitVArg<B>(std::move(acc))});
  return acc;
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalMapVectorImpl(const EvalApp<B>& evalApp, const Args<B>& args) {
  if (args.size() != 2) return std::nullopt;
  const Spine<B>* elements = Literals::vecLiteralSpine<B>(args[1]);
  if (!elements) return std::nullopt;
  std::vector<Value<B>> results;
  results.reserve(elements->size());
  detail::CallSpine<B> call;
  for (const VArg<B>& x : *elements)
    if (x.visibility.isExplicit()) results.push_back(evalApp(args[0], call.of(x)));
  return Literals::mkVLVec<B>(std::move(results));
}

template <class B>
Result<B> BuiltinEvalFamily<B>::evalZipWithImpl(const EvalApp<B>& evalApp, const Args<B>& args) {
  if (args.size() != 3) return std::nullopt;
  const Spine<B>* xs = Literals::vecLiteralSpine<B>(args[1]);
  if (!xs) return std::nullopt;
  const Spine<B>* ys = Literals::vecLiteralSpine<B>(args[2]);
  if (!ys) return std::nullopt;
  // The explicit elements of both, paired in order up to the shorter.
  auto nextElement = [](const Spine<B>& spine, std::size_t k) {
    while (k < spine.size() && !spine[k].visibility.isExplicit()) ++k;
    return k;
  };
  std::vector<Value<B>> results;
  results.reserve(std::min(xs->size(), ys->size()));
  detail::CallSpine<B> call;
  for (std::size_t i = nextElement(*xs, 0), j = nextElement(*ys, 0); i < xs->size() && j < ys->size();
       i = nextElement(*xs, i + 1), j = nextElement(*ys, j + 1))
    results.push_back(evalApp(args[0], call.of((*xs)[i], (*ys)[j])));
  return Literals::mkVLVec<B>(std::move(results));
}

} // namespace Torvane::Compile::Normalise::Builtin
