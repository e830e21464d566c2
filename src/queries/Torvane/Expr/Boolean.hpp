#pragma once
// Boolean structures shared by every stage of the verifier-query target and
// by the verification plans:
//
//  - `MaybeTrivial<T>`: a value already decided (`Trivial` true/false) or a
//    payload still to be decided (`NonTrivial`);
//  - `BooleanExpr<A>`: a tree of two-operand `Conjunct`s and `Disjunct`s
//    over `Query` atoms;
//  - `ConjunctAll<T>`, `DisjunctAll<T>`: conjunctions and disjunctions of a
//    non-empty sequence of members; `DNF<A>` is a disjunction of
//    conjunctions of atoms.
//
// All are immutable values, generic over their leaves. Operand order is
// significant everywhere: every walk visits the left operand's leaves before
// the right operand's, and rebuilt trees keep each operand on its side.
//
// Trees can be as deep as a property is long (a conjunction over every
// element of a dataset is a chain as long as the dataset), so every walk
// over a `BooleanExpr` here keeps its own work stack (`foldBooleanExpr`);
// none recurses over the depth of a tree. Releasing a tree is iterative
// (Rc).
//
// A traversal with an effect is a map whose function may throw: the function
// runs once per atom, left to right, and an exception leaves no value.
//
// JSON forms (verification plans): variants are {"tag", "contents"} objects,
// `DisjunctAll` is {"unDisjunctAll": [...]}; `ConjunctAll` has none.
// Decoding failures read "parsing Torvane.Expr.Boolean.<Type>[(<Alt>)]
// failed, <reason>", the prefixes of nested structures accumulating
// outermost first, and carry the location (`JsonPath`) where they arose.
// Structures nested deeper than `maxBooleanJsonDepth` are refused by the
// decoder, so a hand-edited plan can never exhaust a stack further on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Json.hpp"
#include "Torvane/Prelude/JsonReader.hpp"
#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Prelude/Show.hpp"

namespace Torvane::Expr::Boolean {

using Torvane::Prelude::Doc;
using Torvane::Prelude::Json;
using Torvane::Prelude::Shown;

// ---------------------------------------------------------------------------
// MaybeTrivial

template <class T>
class MaybeTrivial {
public:
  static MaybeTrivial Trivial(bool b) { return MaybeTrivial(std::in_place_index<0>, b); }
  static MaybeTrivial NonTrivial(T payload) { return MaybeTrivial(std::in_place_index<1>, std::move(payload)); }

  bool isTrivial() const noexcept { return v_.index() == 0; }
  // The decided value; only for a `Trivial` one.
  bool trivialValue() const { return std::get<0>(v_); }
  // The payload; only for a `NonTrivial` one.
  const T& payload() const { return std::get<1>(v_); }
  // The payload moved out; only for a `NonTrivial` one.
  T takePayload() && { return std::get<1>(std::move(v_)); }

  friend bool operator==(const MaybeTrivial&, const MaybeTrivial&) = default;

private:
  template <std::size_t I, class X>
  MaybeTrivial(std::in_place_index_t<I> i, X&& x) : v_(i, std::forward<X>(x)) {}
  std::variant<bool, T> v_;
};

template <class T>
bool isNonTrivial(const MaybeTrivial<T>& m) noexcept {
  return !m.isTrivial();
}

// The decided value as the first alternative, the payload as the second.
template <class T>
std::variant<bool, T> maybeTrivialToEither(const MaybeTrivial<T>& m) {
  if (m.isTrivial()) return std::variant<bool, T>(std::in_place_index<0>, m.trivialValue());
  return std::variant<bool, T>(std::in_place_index<1>, m.payload());
}

// `Trivial` unchanged, the payload replaced by f's result.
template <class T, class F>
auto mapMaybeTrivial(const MaybeTrivial<T>& m, F&& f) -> MaybeTrivial<std::decay_t<decltype(f(m.payload()))>> {
  using R = std::decay_t<decltype(f(m.payload()))>;
  if (m.isTrivial()) return MaybeTrivial<R>::Trivial(m.trivialValue());
  return MaybeTrivial<R>::NonTrivial(f(m.payload()));
}

// The conjunction of two possibly decided values: a false side decides
// (the left one first, without looking at the right one), a true side drops
// out, and two undecided payloads are combined (left first).
template <class T, class F>
MaybeTrivial<T> andTrivial(F&& combine, const MaybeTrivial<T>& left, const MaybeTrivial<T>& right) {
  if (left.isTrivial() && !left.trivialValue()) return left;
  if (right.isTrivial() && !right.trivialValue()) return right;
  if (left.isTrivial()) return right;
  if (right.isTrivial()) return left;
  return MaybeTrivial<T>::NonTrivial(combine(left.payload(), right.payload()));
}

// The disjunction, dually: a false side drops out, a true side decides.
template <class T, class F>
MaybeTrivial<T> orTrivial(F&& combine, const MaybeTrivial<T>& left, const MaybeTrivial<T>& right) {
  if (left.isTrivial() && !left.trivialValue()) return right;
  if (right.isTrivial() && !right.trivialValue()) return left;
  if (left.isTrivial()) return left;
  if (right.isTrivial()) return right;
  return MaybeTrivial<T>::NonTrivial(combine(left.payload(), right.payload()));
}

// ---------------------------------------------------------------------------
// BooleanExpr

enum class BooleanExprKind : std::uint8_t { Conjunct, Disjunct, Query };

template <class A>
class BooleanExpr {
public:
  struct Node;
  using Atom = A;

  static BooleanExpr Conjunct(BooleanExpr left, BooleanExpr right) {
    return BooleanExpr(BooleanExprKind::Conjunct, std::move(left), std::move(right), std::nullopt);
  }
  static BooleanExpr Disjunct(BooleanExpr left, BooleanExpr right) {
    return BooleanExpr(BooleanExprKind::Disjunct, std::move(left), std::move(right), std::nullopt);
  }
  static BooleanExpr Query(A atom) {
    return BooleanExpr(BooleanExprKind::Query, BooleanExpr(), BooleanExpr(), std::optional<A>(std::move(atom)));
  }

  BooleanExprKind kind() const noexcept { return node_->kind; }
  bool isQuery() const noexcept { return kind() == BooleanExprKind::Query; }
  // The operands of a `Conjunct` or `Disjunct`.
  const BooleanExpr& left() const noexcept { return node_->left; }
  const BooleanExpr& right() const noexcept { return node_->right; }
  // The atom of a `Query`.
  const A& atom() const noexcept { return *node_->atom; }

  const Node* node() const noexcept { return node_.get(); }

  // Same shape and equal atoms. Iterative.
  friend bool operator==(const BooleanExpr& a, const BooleanExpr& b) {
    std::vector<std::pair<const BooleanExpr*, const BooleanExpr*>> stack{{&a, &b}};
    while (!stack.empty()) {
      auto [x, y] = stack.back();
      stack.pop_back();
      if (x->node_ == y->node_) continue;
      if (x->kind() != y->kind()) return false;
      if (x->isQuery()) {
        if (!(x->atom() == y->atom())) return false;
        continue;
      }
      stack.emplace_back(&x->right(), &y->right());
      stack.emplace_back(&x->left(), &y->left());
    }
    return true;
  }

private:
  BooleanExpr() = default;
  // The operands and the atom are moved into the node, each once.
  BooleanExpr(BooleanExprKind k, BooleanExpr&& l, BooleanExpr&& r, std::optional<A>&& atom)
      : node_(Torvane::Prelude::makeRc<const Node>(k, std::move(l), std::move(r), std::move(atom))) {}

  Torvane::Prelude::Rc<const Node> node_;
};

template <class A>
struct BooleanExpr<A>::Node : Torvane::Prelude::RcObject {
  Node(BooleanExprKind k, BooleanExpr&& l, BooleanExpr&& r, std::optional<A>&& a)
      : kind(k), left(std::move(l)), right(std::move(r)), atom(std::move(a)) {}
  BooleanExprKind kind;
  BooleanExpr left;
  BooleanExpr right;
  std::optional<A> atom;
};

// The bottom-up fold of a tree with an explicit work stack, each callback
// also given the subtree it folds: onLeaf(leaf) for every leaf, left to
// right, and onConjunct(node, l, r) / onDisjunct(node, l, r) for every node
// once both operands are folded. All three give an R.
template <class R, class A, class Q, class C, class D>
R foldBooleanSubtrees(const BooleanExpr<A>& expr, Q&& onLeaf, C&& onConjunct, D&& onDisjunct) {
  struct Frame {
    const BooleanExpr<A>* expr;
    bool operandsDone;
  };
  std::vector<Frame> stack{{&expr, false}};
  std::vector<R> results;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    if (f.expr->isQuery()) {
      results.push_back(onLeaf(*f.expr));
    } else if (!f.operandsDone) {
      stack.push_back({f.expr, true});
      stack.push_back({&f.expr->right(), false});
      stack.push_back({&f.expr->left(), false});
    } else {
      R r = std::move(results.back());
      results.pop_back();
      R l = std::move(results.back());
      results.pop_back();
      if (f.expr->kind() == BooleanExprKind::Conjunct)
        results.push_back(onConjunct(*f.expr, std::move(l), std::move(r)));
      else
        results.push_back(onDisjunct(*f.expr, std::move(l), std::move(r)));
    }
  }
  return std::move(results.back());
}

// The bottom-up fold: onQuery(atom) for every leaf, left to right, and
// onConjunct(l, r) / onDisjunct(l, r) for every node once both operands are
// folded. All three give an R.
template <class R, class A, class Q, class C, class D>
R foldBooleanExpr(const BooleanExpr<A>& expr, Q&& onQuery, C&& onConjunct, D&& onDisjunct) {
  return foldBooleanSubtrees<R>(
      expr, [&](const BooleanExpr<A>& leaf) { return onQuery(leaf.atom()); },
      [&](const BooleanExpr<A>&, R l, R r) { return onConjunct(std::move(l), std::move(r)); },
      [&](const BooleanExpr<A>&, R l, R r) { return onDisjunct(std::move(l), std::move(r)); });
}

// The same tree with every atom replaced by f's result (f runs once per
// atom, left to right; an exception from f leaves no tree).
template <class A, class F>
auto mapBooleanExpr(const BooleanExpr<A>& expr, F&& f) -> BooleanExpr<std::decay_t<decltype(f(expr.atom()))>> {
  using B = std::decay_t<decltype(f(expr.atom()))>;
  // A lone atom (most atoms of a property compile to one comparison) needs
  // no walk.
  if (expr.isQuery()) return BooleanExpr<B>::Query(f(expr.atom()));
  return foldBooleanExpr<BooleanExpr<B>>(
      expr, [&](const A& a) { return BooleanExpr<B>::Query(f(a)); },
      [](BooleanExpr<B> l, BooleanExpr<B> r) { return BooleanExpr<B>::Conjunct(std::move(l), std::move(r)); },
      [](BooleanExpr<B> l, BooleanExpr<B> r) { return BooleanExpr<B>::Disjunct(std::move(l), std::move(r)); });
}

// The conjunction or disjunction `at` with operands l and r: `at` itself
// when they are its own operands, else a new node of its kind.
template <class A>
BooleanExpr<A> withOperands(const BooleanExpr<A>& at, BooleanExpr<A> l, BooleanExpr<A> r) {
  if (l.node() == at.left().node() && r.node() == at.right().node()) return at;
  return at.kind() == BooleanExprKind::Conjunct ? BooleanExpr<A>::Conjunct(std::move(l), std::move(r))
                                                : BooleanExpr<A>::Disjunct(std::move(l), std::move(r));
}

// The same tree with the atoms f rewrites replaced: f(atom) gives the new
// atom, or nothing for an atom that stays. A subtree in which every atom
// stays is the subtree itself, shared rather than rebuilt (f runs once per
// atom, left to right; an exception from f leaves no tree).
template <class A, class F>
BooleanExpr<A> rewriteBooleanExpr(const BooleanExpr<A>& expr, F&& f) {
  using E = BooleanExpr<A>;
  const auto node = [](const E& at, E l, E r) { return withOperands(at, std::move(l), std::move(r)); };
  return foldBooleanSubtrees<E>(
      expr,
      [&](const E& leaf) {
        std::optional<A> atom = f(leaf.atom());
        return atom ? E::Query(std::move(*atom)) : leaf;
      },
      node, node);
}

// The atoms of the leaves in place, left to right, duplicates included
// (valid while the tree is).
template <class A>
std::vector<const A*> atomsInPlace(const BooleanExpr<A>& expr) {
  std::vector<const A*> out;
  std::vector<const BooleanExpr<A>*> stack{&expr};
  while (!stack.empty()) {
    const BooleanExpr<A>* e = stack.back();
    stack.pop_back();
    if (e->isQuery()) {
      out.push_back(&e->atom());
    } else {
      stack.push_back(&e->right());
      stack.push_back(&e->left());
    }
  }
  return out;
}

// The atoms of the leaves, left to right, duplicates included.
template <class A>
std::vector<A> flatten(const BooleanExpr<A>& expr) {
  std::vector<A> out;
  for (const A* a : atomsInPlace(expr)) out.push_back(*a);
  return out;
}

// The number of `Query` leaves.
template <class A>
std::size_t length(const BooleanExpr<A>& expr) {
  std::size_t n = 0;
  std::vector<const BooleanExpr<A>*> stack{&expr};
  while (!stack.empty()) {
    const BooleanExpr<A>* e = stack.back();
    stack.pop_back();
    if (e->isQuery()) {
      ++n;
    } else {
      stack.push_back(&e->right());
      stack.push_back(&e->left());
    }
  }
  return n;
}

// Every `Query` leaf replaced by the tree it holds.
template <class A>
BooleanExpr<A> concatBooleanExpr(const BooleanExpr<BooleanExpr<A>>& expr) {
  return foldBooleanExpr<BooleanExpr<A>>(
      expr, [](const BooleanExpr<A>& inner) { return inner; },
      [](BooleanExpr<A> l, BooleanExpr<A> r) { return BooleanExpr<A>::Conjunct(std::move(l), std::move(r)); },
      [](BooleanExpr<A> l, BooleanExpr<A> r) { return BooleanExpr<A>::Disjunct(std::move(l), std::move(r)); });
}

// The value of the tree under the predicate, left to right, stopping as
// soon as a conjunction meets false or a disjunction meets true: the
// predicate is applied to no leaf after that.
template <class A, class P>
bool evaluate(P&& predicate, const BooleanExpr<A>& expr) {
  struct Frame {
    const BooleanExpr<A>* expr;
    bool inRight;
  };
  std::vector<Frame> stack;
  const BooleanExpr<A>* cur = &expr;
  while (true) {
    while (!cur->isQuery()) {
      stack.push_back({cur, false});
      cur = &cur->left();
    }
    bool value = predicate(cur->atom());
    cur = nullptr;
    while (!stack.empty()) {
      Frame f = stack.back();
      stack.pop_back();
      if (f.inRight) continue; // the right operand's value is the node's
      bool decided = f.expr->kind() == BooleanExprKind::Conjunct ? !value : value;
      if (decided) continue;
      stack.push_back({f.expr, true});
      cur = &f.expr->right();
      break;
    }
    if (!cur) return value;
  }
}

// ---------------------------------------------------------------------------
// ConjunctAll, DisjunctAll and normal forms

namespace detail {
[[noreturn]] void emptyBooleanWrapper(const char* what);
} // namespace detail

template <class T>
struct ConjunctAll {
  // A conjunction of the members; an empty list is a developer error.
  explicit ConjunctAll(std::vector<T> members) : unConjunctAll(std::move(members)) {
    if (unConjunctAll.empty()) detail::emptyBooleanWrapper("ConjunctAll");
  }
  std::vector<T> unConjunctAll;

  friend bool operator==(const ConjunctAll&, const ConjunctAll&) = default;
};

template <class T>
struct DisjunctAll {
  // A disjunction of the members; an empty list is a developer error.
  explicit DisjunctAll(std::vector<T> members) : unDisjunctAll(std::move(members)) {
    if (unDisjunctAll.empty()) detail::emptyBooleanWrapper("DisjunctAll");
  }
  std::vector<T> unDisjunctAll;

  friend bool operator==(const DisjunctAll&, const DisjunctAll&) = default;
};

// A disjunctive normal form.
template <class A>
using DNF = DisjunctAll<ConjunctAll<A>>;

template <class T>
DisjunctAll<T> singletonDisjunct(T member) {
  return DisjunctAll<T>(std::vector<T>{std::move(member)});
}

template <class A>
MaybeTrivial<DNF<A>> singletonDNF(A atom) {
  return MaybeTrivial<DNF<A>>::NonTrivial(singletonDisjunct(ConjunctAll<A>(std::vector<A>{std::move(atom)})));
}

// The members of the first, then those of the second, and so on.
template <class T>
ConjunctAll<T> concatConjuncts(const std::vector<ConjunctAll<T>>& cs) {
  std::vector<T> out;
  for (const ConjunctAll<T>& c : cs) out.insert(out.end(), c.unConjunctAll.begin(), c.unConjunctAll.end());
  return ConjunctAll<T>(std::move(out));
}
template <class T>
DisjunctAll<T> concatDisjuncts(const std::vector<DisjunctAll<T>>& ds) {
  std::vector<T> out;
  for (const DisjunctAll<T>& d : ds) out.insert(out.end(), d.unDisjunctAll.begin(), d.unDisjunctAll.end());
  return DisjunctAll<T>(std::move(out));
}

// The non-empty sequence with the list's members in front of its own.
template <class T>
std::vector<T> prependConjunctions(const std::vector<T>& front, const std::vector<T>& conjunctions) {
  if (front.empty()) return conjunctions;
  std::vector<T> out = front;
  out.insert(out.end(), conjunctions.begin(), conjunctions.end());
  return out;
}

// The pairs of members at equal positions, as long as the shorter argument.
template <class T, class U>
DisjunctAll<std::pair<T, U>> zipDisjuncts(const DisjunctAll<T>& a, const DisjunctAll<U>& b) {
  std::vector<std::pair<T, U>> out;
  std::size_t n = std::min(a.unDisjunctAll.size(), b.unDisjunctAll.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(a.unDisjunctAll[i], b.unDisjunctAll[i]);
  return DisjunctAll<std::pair<T, U>>(std::move(out));
}

// The cross product of two disjunctions of conjunctions: the left
// operand's conjunctions form the outer loop.
template <class A>
DNF<A> crossDNF(const DNF<A>& left, const DNF<A>& right) {
  std::vector<ConjunctAll<A>> out;
  out.reserve(left.unDisjunctAll.size() * right.unDisjunctAll.size());
  for (const ConjunctAll<A>& l : left.unDisjunctAll)
    for (const ConjunctAll<A>& r : right.unDisjunctAll) out.push_back(concatConjuncts<A>({l, r}));
  return DNF<A>(std::move(out));
}

template <class A>
MaybeTrivial<DNF<A>> andDNF(const MaybeTrivial<DNF<A>>& left, const MaybeTrivial<DNF<A>>& right) {
  return andTrivial([](const DNF<A>& l, const DNF<A>& r) { return crossDNF(l, r); }, left, right);
}

template <class A>
MaybeTrivial<DNF<A>> orDNF(const MaybeTrivial<DNF<A>>& left, const MaybeTrivial<DNF<A>>& right) {
  return orTrivial([](const DNF<A>& l, const DNF<A>& r) { return concatDisjuncts<ConjunctAll<A>>({l, r}); }, left,
                   right);
}

namespace detail {

// Counts of conjunctions, saturating at the largest `std::uint64_t`.
constexpr std::uint64_t mostConjunctions = ~std::uint64_t{0};
constexpr std::uint64_t conjunctionsOfConjunct(std::uint64_t l, std::uint64_t r) {
  return l != 0 && r > mostConjunctions / l ? mostConjunctions : l * r;
}
constexpr std::uint64_t conjunctionsOfDisjunct(std::uint64_t l, std::uint64_t r) {
  return r > mostConjunctions - l ? mostConjunctions : l + r;
}

} // namespace detail

// The number of conjunctions `exprToDNF` gives for a tree (the product of
// the operands' numbers under `Conjunct`, their sum under `Disjunct`),
// counted without building them: a caller can refuse a normal form too
// large to build. Saturates at the largest `std::uint64_t`.
template <class A>
std::uint64_t dnfSize(const BooleanExpr<A>& expr) {
  return foldBooleanExpr<std::uint64_t>(
      expr, [](const A&) { return std::uint64_t{1}; }, detail::conjunctionsOfConjunct, detail::conjunctionsOfDisjunct);
}

// The normal form of a tree over the positions of its atoms (0 for the
// leftmost leaf, counting left to right): atoms are never merged or
// simplified, so the result can grow exponentially with nested conjunctions
// of disjunctions. The conjunctions are the left operand's before the right
// one's, each crossed left to right, as `andDNF` and `orDNF` give them.
//
// Nothing is built per node of the tree: the tree is laid out once in
// post-order with each subtree's number of conjunctions and the positions
// of its atoms (a contiguous range), and conjunction k is read off the
// root. Under `Conjunct` it joins the left operand's conjunction k / n and
// the right one's k % n (n the right operand's number); under `Disjunct` it
// is the left operand's k, or the right one's k minus the left's number. A
// subtree with one conjunction (no `Disjunct` below it) gives its atoms'
// range whole, so a long chain of conjuncts costs one copy per conjunction.
template <class A>
DNF<std::size_t> exprToDNFPositions(const BooleanExpr<A>& expr) {
  struct Laid {
    std::uint64_t count; // conjunctions, saturating at the largest value
    std::size_t left, right; // operands, positions in `laid`
    std::size_t atomBegin, atomEnd;
    BooleanExprKind kind;
  };
  std::vector<Laid> laid;
  laid.reserve(2 * length(expr) - 1);
  std::size_t atoms = 0;
  const auto node = [&](BooleanExprKind kind, std::uint64_t count, std::size_t l, std::size_t r) {
    laid.push_back(Laid{count, l, r, laid[l].atomBegin, laid[r].atomEnd, kind});
    return laid.size() - 1;
  };
  const std::size_t root = foldBooleanSubtrees<std::size_t>(
      expr,
      [&](const BooleanExpr<A>&) {
        laid.push_back(Laid{1, 0, 0, atoms, atoms + 1, BooleanExprKind::Query});
        ++atoms;
        return laid.size() - 1;
      },
      [&](const BooleanExpr<A>&, std::size_t l, std::size_t r) {
        return node(BooleanExprKind::Conjunct, detail::conjunctionsOfConjunct(laid[l].count, laid[r].count), l, r);
      },
      [&](const BooleanExpr<A>&, std::size_t l, std::size_t r) {
        return node(BooleanExprKind::Disjunct, detail::conjunctionsOfDisjunct(laid[l].count, laid[r].count), l, r);
      });
  const std::uint64_t total = laid[root].count;
  // As many conjunctions as that cannot be held (a count is never 0, so one
  // that saturated below saturates the root).
  if (total == detail::mostConjunctions) throw std::bad_alloc();
  std::vector<ConjunctAll<std::size_t>> conjunctions;
  conjunctions.reserve(static_cast<std::size_t>(total));
  std::vector<std::pair<std::size_t, std::uint64_t>> stack;
  std::size_t previous = 0; // the last conjunction's length: they are alike
  for (std::uint64_t k = 0; k < total; ++k) {
    std::vector<std::size_t> members;
    members.reserve(previous);
    stack.assign(1, {root, k});
    while (!stack.empty()) {
      const auto [i, j] = stack.back();
      stack.pop_back();
      const Laid& n = laid[i];
      if (n.count == 1) {
        for (std::size_t a = n.atomBegin; a < n.atomEnd; ++a) members.push_back(a);
      } else if (n.kind == BooleanExprKind::Conjunct) {
        const std::uint64_t right = laid[n.right].count;
        stack.emplace_back(n.right, j % right);
        stack.emplace_back(n.left, j / right);
      } else {
        const std::uint64_t left = laid[n.left].count;
        if (j < left) stack.emplace_back(n.left, j);
        else stack.emplace_back(n.right, j - left);
      }
    }
    previous = members.size();
    conjunctions.emplace_back(std::move(members));
  }
  return DNF<std::size_t>(std::move(conjunctions));
}

// The normal form of a tree with its atoms (see `exprToDNFPositions`); a
// tree always has a conjunction, so the result is never `Trivial`.
template <class A>
MaybeTrivial<DNF<A>> exprToDNF(const BooleanExpr<A>& expr) {
  const DNF<std::size_t> positions = exprToDNFPositions(expr);
  const std::vector<const A*> atoms = atomsInPlace(expr);
  std::vector<ConjunctAll<A>> conjunctions;
  conjunctions.reserve(positions.unDisjunctAll.size());
  for (const ConjunctAll<std::size_t>& c : positions.unDisjunctAll) {
    std::vector<A> members;
    members.reserve(c.unConjunctAll.size());
    for (std::size_t k : c.unConjunctAll) members.push_back(*atoms[k]);
    conjunctions.emplace_back(std::move(members));
  }
  return MaybeTrivial<DNF<A>>::NonTrivial(DNF<A>(std::move(conjunctions)));
}

// Decided atoms removed bottom-up: a true conjunct drops out, a false one
// decides its conjunction, and dually for disjunctions.
template <class A>
MaybeTrivial<BooleanExpr<A>> eliminateTrivialAtoms(const BooleanExpr<MaybeTrivial<A>>& expr) {
  using R = MaybeTrivial<BooleanExpr<A>>;
  auto conj = [](const BooleanExpr<A>& l, const BooleanExpr<A>& r) { return BooleanExpr<A>::Conjunct(l, r); };
  auto disj = [](const BooleanExpr<A>& l, const BooleanExpr<A>& r) { return BooleanExpr<A>::Disjunct(l, r); };
  return foldBooleanExpr<R>(
      expr,
      [](const MaybeTrivial<A>& m) {
        if (m.isTrivial()) return R::Trivial(m.trivialValue());
        return R::NonTrivial(BooleanExpr<A>::Query(m.payload()));
      },
      [&](const R& l, const R& r) { return andTrivial(conj, l, r); },
      [&](const R& l, const R& r) { return orTrivial(disj, l, r); });
}

template <class T>
MaybeTrivial<DisjunctAll<T>> eliminateTrivialDisjunctions(const DisjunctAll<MaybeTrivial<T>>& d) {
  std::vector<T> kept;
  for (const MaybeTrivial<T>& m : d.unDisjunctAll) {
    if (m.isTrivial()) {
      if (m.trivialValue()) return MaybeTrivial<DisjunctAll<T>>::Trivial(true);
    } else {
      kept.push_back(m.payload());
    }
  }
  if (kept.empty()) return MaybeTrivial<DisjunctAll<T>>::Trivial(false);
  return MaybeTrivial<DisjunctAll<T>>::NonTrivial(DisjunctAll<T>(std::move(kept)));
}

// The same, moving the kept payloads out of a disjunction that is not
// needed any more (query payloads are large).
template <class T>
MaybeTrivial<DisjunctAll<T>> eliminateTrivialDisjunctions(DisjunctAll<MaybeTrivial<T>>&& d) {
  std::vector<T> kept;
  for (MaybeTrivial<T>& m : d.unDisjunctAll) {
    if (m.isTrivial()) {
      if (m.trivialValue()) return MaybeTrivial<DisjunctAll<T>>::Trivial(true);
    } else {
      kept.push_back(std::move(m).takePayload());
    }
  }
  if (kept.empty()) return MaybeTrivial<DisjunctAll<T>>::Trivial(false);
  return MaybeTrivial<DisjunctAll<T>>::NonTrivial(DisjunctAll<T>(std::move(kept)));
}

template <class T>
MaybeTrivial<ConjunctAll<T>> eliminateTrivialConjunctions(const ConjunctAll<MaybeTrivial<T>>& c) {
  std::vector<T> kept;
  for (const MaybeTrivial<T>& m : c.unConjunctAll) {
    if (m.isTrivial()) {
      if (!m.trivialValue()) return MaybeTrivial<ConjunctAll<T>>::Trivial(false);
    } else {
      kept.push_back(m.payload());
    }
  }
  if (kept.empty()) return MaybeTrivial<ConjunctAll<T>>::Trivial(true);
  return MaybeTrivial<ConjunctAll<T>>::NonTrivial(ConjunctAll<T>(std::move(kept)));
}

// ---------------------------------------------------------------------------
// Printed forms

// "And" / "Or", a soft line break, then both operands indented by 2 and
// separated by a soft line break; a `Query` is its leaf's document alone.
// No grouping is added.
template <class A, class P>
Doc prettyBoolExpr(P&& leafPrinter, const BooleanExpr<A>& expr) {
  using namespace Torvane::Prelude;
  auto node = [](const char* name) {
    return [name](Doc l, Doc r) { return pretty(name) + line() + indent(2, l + line() + r); };
  };
  return foldBooleanExpr<Doc>(
      expr, [&](const A& a) { return Doc(leafPrinter(a)); }, node("And"), node("Or"));
}

// "And" / "Or" followed directly by the default list form of the members.
template <class T, class P>
Doc prettyConjunctAll(P&& memberPrinter, const ConjunctAll<T>& c) {
  std::vector<Doc> docs;
  for (const T& x : c.unConjunctAll) docs.push_back(memberPrinter(x));
  return Torvane::Prelude::pretty("And") + Torvane::Prelude::prettyList(docs);
}
template <class T, class P>
Doc prettyDisjunctAll(P&& memberPrinter, const DisjunctAll<T>& d) {
  std::vector<Doc> docs;
  for (const T& x : d.unDisjunctAll) docs.push_back(memberPrinter(x));
  return Torvane::Prelude::pretty("Or") + Torvane::Prelude::prettyList(docs);
}

// "TriviallyTrue", "TriviallyFalse", or the payload's own form.
template <class T, class P>
Doc prettyMaybeTrivial(P&& payloadPrinter, const MaybeTrivial<T>& m) {
  if (m.isTrivial()) return Torvane::Prelude::pretty(m.trivialValue() ? "TriviallyTrue" : "TriviallyFalse");
  return payloadPrinter(m.payload());
}

// ---------------------------------------------------------------------------
// Shown forms (constructor syntax). A leaf shower gives a `Shown`; the
// results are `Shown`s too, so they nest in other shown forms.

template <class T, class S>
Shown showMaybeTrivial(S&& showPayload, const MaybeTrivial<T>& m) {
  if (m.isTrivial()) return Torvane::Prelude::showCon("Trivial", {Torvane::Prelude::showBool(m.trivialValue())});
  return Torvane::Prelude::showCon("NonTrivial", {showPayload(m.payload())});
}

// Built in one pass over the tree with a work stack of texts to emit.
template <class A, class S>
Shown showBooleanExpr(S&& showAtom, const BooleanExpr<A>& expr) {
  std::string out;
  struct Item {
    const BooleanExpr<A>* expr; // null: emit text
    const char* text;
    bool inArgument;
  };
  std::vector<Item> stack{{&expr, nullptr, false}};
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (!it.expr) {
      out += it.text;
      continue;
    }
    const BooleanExpr<A>& e = *it.expr;
    if (it.inArgument) out += "(";
    if (e.isQuery()) {
      out += "Query ";
      out += Shown(showAtom(e.atom())).inArgument();
      if (it.inArgument) out += ")";
      continue;
    }
    out += e.kind() == BooleanExprKind::Conjunct ? "Conjunct " : "Disjunct ";
    if (it.inArgument) stack.push_back({nullptr, ")", false});
    stack.push_back({&e.right(), nullptr, true});
    stack.push_back({nullptr, " ", false});
    stack.push_back({&e.left(), nullptr, true});
  }
  return Shown(std::move(out), true);
}

namespace detail {
// "<first> :| [<rest>,...]", the first member as an operand of ":|".
Shown showNonEmpty(const std::vector<Shown>& members);
} // namespace detail

template <class T, class S>
Shown showConjunctAll(S&& showMember, const ConjunctAll<T>& c) {
  std::vector<Shown> members;
  for (const T& x : c.unConjunctAll) members.push_back(showMember(x));
  return Torvane::Prelude::showRecord("ConjunctAll", {{"unConjunctAll", detail::showNonEmpty(members)}});
}
template <class T, class S>
Shown showDisjunctAll(S&& showMember, const DisjunctAll<T>& d) {
  std::vector<Shown> members;
  for (const T& x : d.unDisjunctAll) members.push_back(showMember(x));
  return Torvane::Prelude::showRecord("DisjunctAll", {{"unDisjunctAll", detail::showNonEmpty(members)}});
}

// ---------------------------------------------------------------------------
// JSON forms

using Torvane::Prelude::JsonLocatedError;
using Torvane::Prelude::JsonPath;

// Structures nested deeper than this are refused when decoding.
inline constexpr std::size_t maxBooleanJsonDepth = 100000;

namespace detail {
inline constexpr std::string_view maybeTrivialContext = "Torvane.Expr.Boolean.MaybeTrivial";
inline constexpr std::string_view booleanExprContext = "Torvane.Expr.Boolean.BooleanExpr";
inline constexpr std::string_view disjunctAllContext = "Torvane.Expr.Boolean.DisjunctAll(DisjunctAll)";

using Torvane::Prelude::JsonReader::failedText;
[[noreturn]] void fail(std::string_view context, std::string_view reason, const JsonPath& path);
// The object's member, or the missing-member failure.
inline const Json& requireMember(std::string_view context, const Json& object, std::string_view key,
                                 const JsonPath& path) {
  return Torvane::Prelude::JsonReader::requireMember(object, key, context, path);
}
// Checks that the value is an object and reads its "tag" (a string); the
// index of the tag among the accepted names, or the unknown-tag failure.
std::size_t readTag(std::string_view context, const Json& value, const std::vector<std::string_view>& tags,
                    const JsonPath& path);

// Runs a leaf decoder, given as (const Json&, const JsonPath&) -> leaf or as
// (const Json&) -> leaf; its failures gain the structure's context prefix.
// The first kind locates its failures from the root; the second relative to
// its input, so their paths go below the leaf's. Unlocated failures are
// located at the leaf.
template <class F>
auto decodeLeaf(const std::string& context, F&& decode, const Json& value, const JsonPath& path) {
  try {
    if constexpr (std::is_invocable_v<F&, const Json&, const JsonPath&>)
      return decode(value, path);
    else
      return decode(value);
  } catch (const JsonLocatedError& f) {
    if constexpr (std::is_invocable_v<F&, const Json&, const JsonPath&>)
      throw JsonLocatedError(f.path(), failedText(context, f.reason()));
    else
      throw JsonLocatedError(path.then(f.path()), failedText(context, f.reason()));
  } catch (const Torvane::Prelude::JsonDecodeError& e) {
    throw JsonLocatedError(path, failedText(context, e.what()));
  }
}

inline Json encodeTagged(std::string_view tag, Json contents) {
  return Json::object({{"tag", Json::string(std::string(tag))}, {"contents", std::move(contents)}});
}
} // namespace detail

// Encoders take the leaf's encoder, a callable from the leaf to a `Json`.
template <class T, class E>
Json encodeMaybeTrivial(E&& encodePayload, const MaybeTrivial<T>& m) {
  if (m.isTrivial()) return detail::encodeTagged("Trivial", Json::boolean(m.trivialValue()));
  return detail::encodeTagged("NonTrivial", encodePayload(m.payload()));
}

template <class A, class E>
Json encodeBooleanExpr(E&& encodeAtom, const BooleanExpr<A>& expr) {
  return foldBooleanExpr<Json>(
      expr, [&](const A& a) { return detail::encodeTagged("Query", encodeAtom(a)); },
      [](Json l, Json r) { return detail::encodeTagged("Conjunct", Json::array({std::move(l), std::move(r)})); },
      [](Json l, Json r) { return detail::encodeTagged("Disjunct", Json::array({std::move(l), std::move(r)})); });
}

template <class T, class E>
Json encodeDisjunctAll(E&& encodeMember, const DisjunctAll<T>& d) {
  std::vector<Json> items;
  items.reserve(d.unDisjunctAll.size());
  for (const T& x : d.unDisjunctAll) items.push_back(encodeMember(x));
  return Json::object({{"unDisjunctAll", Json::array(std::move(items))}});
}

// Decoders take the leaf's decoder, a callable (const Json&, const
// JsonPath&) -> leaf or (const Json&) -> leaf that throws
// `JsonLocatedError` or any `JsonDecodeError` (such as the failures of the
// query-variable readers); they throw `JsonLocatedError`
// at the first failure.
template <class T, class D>
MaybeTrivial<T> decodeMaybeTrivial(D&& decodePayload, const Json& value, const JsonPath& path = {}) {
  std::size_t tag = detail::readTag(detail::maybeTrivialContext, value, {"Trivial", "NonTrivial"}, path);
  JsonPath contentsPath = path.key("contents");
  if (tag == 0) {
    const std::string context = std::string(detail::maybeTrivialContext) + "(Trivial)";
    const Json& contents = detail::requireMember(context, value, "contents", path);
    if (contents.kind() != Json::Kind::Bool)
      detail::fail(context, Torvane::Prelude::JsonReader::kindMismatch("Bool", contents), contentsPath);
    return MaybeTrivial<T>::Trivial(contents.asBool());
  }
  const std::string context = std::string(detail::maybeTrivialContext) + "(NonTrivial)";
  const Json& contents = detail::requireMember(context, value, "contents", path);
  return MaybeTrivial<T>::NonTrivial(detail::decodeLeaf(context, decodePayload, contents, contentsPath));
}

// Iterative: operands are decoded with a work stack, outermost first; a
// failure carries the contexts of all enclosing nodes.
template <class A, class D>
BooleanExpr<A> decodeBooleanExpr(D&& decodeAtom, const Json& value, const JsonPath& path = {}) {
  static const std::vector<std::string_view> tags{"Conjunct", "Disjunct", "Query"};
  static const std::string contexts[3] = {std::string(detail::booleanExprContext) + "(Conjunct)",
                                          std::string(detail::booleanExprContext) + "(Disjunct)",
                                          std::string(detail::booleanExprContext) + "(Query)"};
  struct Task {
    const Json* value; // null: combine the two last results
    JsonPath path;
    std::size_t depth;
    BooleanExprKind kind;
  };
  std::vector<Task> tasks{{&value, path, 1, BooleanExprKind::Query}};
  std::vector<BooleanExpr<A>> results;
  // The context prefix of the enclosing nodes of the current task: the
  // combine tasks still on the stack, outermost first.
  auto enclosing = [&](std::string reason) {
    std::string prefix;
    for (const Task& t : tasks)
      if (!t.value) prefix += detail::failedText(contexts[static_cast<std::size_t>(t.kind)], "");
    return prefix + reason;
  };
  while (!tasks.empty()) {
    Task t = std::move(tasks.back());
    tasks.pop_back();
    if (!t.value) {
      BooleanExpr<A> r = std::move(results.back());
      results.pop_back();
      BooleanExpr<A> l = std::move(results.back());
      results.pop_back();
      results.push_back(t.kind == BooleanExprKind::Conjunct ? BooleanExpr<A>::Conjunct(std::move(l), std::move(r))
                                                             : BooleanExpr<A>::Disjunct(std::move(l), std::move(r)));
      continue;
    }
    try {
      if (t.depth > maxBooleanJsonDepth)
        detail::fail(detail::booleanExprContext,
                     "nested deeper than " + std::to_string(maxBooleanJsonDepth) + " levels", t.path);
      std::size_t tag = detail::readTag(detail::booleanExprContext, *t.value, tags, t.path);
      const std::string& context = contexts[tag];
      const Json& contents = detail::requireMember(context, *t.value, "contents", t.path);
      JsonPath contentsPath = t.path.key("contents");
      if (tag == 2) {
        results.push_back(BooleanExpr<A>::Query(detail::decodeLeaf(context, decodeAtom, contents, contentsPath)));
        continue;
      }
      const std::vector<Json>& items = Torvane::Prelude::JsonReader::requireArray(contents, context, contentsPath);
      if (items.size() != 2)
        detail::fail(context, "expected Array of length 2, but encountered Array of length " + std::to_string(items.size()),
                     contentsPath);
      BooleanExprKind kind = tag == 0 ? BooleanExprKind::Conjunct : BooleanExprKind::Disjunct;
      tasks.push_back({nullptr, {}, t.depth, kind});
      tasks.push_back({&items[1], contentsPath.index(1), t.depth + 1, BooleanExprKind::Query});
      tasks.push_back({&items[0], contentsPath.index(0), t.depth + 1, BooleanExprKind::Query});
    } catch (const JsonLocatedError& f) {
      // The depth failure is reported without the thousands of enclosing
      // contexts; every other failure with all of them.
      if (t.depth > maxBooleanJsonDepth) throw;
      throw JsonLocatedError(f.path(), enclosing(f.reason()));
    }
  }
  return std::move(results.back());
}

template <class T, class D>
DisjunctAll<T> decodeDisjunctAll(D&& decodeMember, const Json& value, const JsonPath& path = {}) {
  const std::string context(detail::disjunctAllContext);
  Torvane::Prelude::JsonReader::requireObject(value, context, path);
  const Json& members = detail::requireMember(context, value, "unDisjunctAll", path);
  JsonPath membersPath = path.key("unDisjunctAll");
  const std::vector<Json>& items = Torvane::Prelude::JsonReader::requireArray(members, context, membersPath);
  if (items.empty()) detail::fail(context, "parsing NonEmpty failed, unexpected empty list", membersPath);
  std::vector<T> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    out.push_back(detail::decodeLeaf(context, decodeMember, items[i], membersPath.index(i)));
  return DisjunctAll<T>(std::move(out));
}

} // namespace Torvane::Expr::Boolean
