#pragma once
// The relevant-only program form: what is left of a checked program once the
// type checker's bookkeeping is gone. Only relevant arguments remain,
// applications record whether they are saturated (`App`) or not
// (`PartialApp`, with the arity the function expects), binders keep a name
// and a type, declarations keep provenance, identifier, type and body. The
// JSON output of the loss-function and explicit targets is written from it;
// the constructor and field orders below fix that encoding, so do not
// reorder them.
//
// Like `Expr`, the types are generic over the variable representation (`Ix`
// or `Name`) and the builtin set. Nodes are immutable and shared through Rc;
// equality and destruction walk with explicit work stacks, so 100,000-deep
// nests are safe.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Prelude/Rc.hpp"
#include "Torvane/Syntax/AST.hpp"

namespace Torvane::Expr::Relevant {

using Syntax::Identifier;
using Syntax::Name;
using Syntax::Provenance;
using Syntax::UniverseLevel;

// Constructor order of `RelExpr`.
enum class RelExprKind : std::uint8_t { Universe, App, PartialApp, Pi, Builtin, BoundVar, FreeVar, Let, Lam };

// The constructor's name ("Universe", "App", "PartialApp", ...).
std::string_view relExprConstructorName(RelExprKind kind) noexcept;

template <class Var, class B>
class RelExpr;

// `Binder`: provenance, optional name, type.
template <class Var, class B>
struct RelBinder {
  Provenance provenance;
  std::optional<Name> name;
  RelExpr<Var, B> type;

  // Provenance does not take part.
  friend bool operator==(const RelBinder& a, const RelBinder& b) { return a.name == b.name && a.type == b.type; }
};

// `nameOf` on a relevant binder: its optional name.
template <class Var, class B>
const std::optional<Name>& nameOf(const RelBinder<Var, B>& b) noexcept {
  return b.name;
}

template <class Var, class B>
struct RelExprNode : Prelude::RcObject {
  RelExprNode(RelExprKind k, Provenance p) : kind(k), provenance(std::move(p)) {}

  const RelExprKind kind;
  const Provenance provenance;

  // Fields; which ones are meaningful depends on the kind:
  //   Universe:   level
  //   App:        fun, args
  //   PartialApp: arity, fun, args
  //   Pi:         binders[0], body
  //   Builtin:    builtin
  //   BoundVar:   var
  //   FreeVar:    identifier
  //   Let:        bound, binders[0], body
  //   Lam:        binders (outermost first), body
  UniverseLevel level;
  std::int64_t arity = 0;
  RelExpr<Var, B> fun;
  std::vector<RelExpr<Var, B>> args;
  std::vector<RelBinder<Var, B>> binders;
  RelExpr<Var, B> bound;
  RelExpr<Var, B> body;
  std::optional<B> builtin;
  std::optional<Var> var;
  Identifier identifier;
};

// A relevant-only expression: a shared, immutable handle (null only when
// default-constructed).
template <class Var, class B>
class RelExpr {
public:
  using Node = RelExprNode<Var, B>;
  using Binder = RelBinder<Var, B>;

  RelExpr() = default;

  static RelExpr Universe(Provenance p, UniverseLevel l) {
    auto n = mk(RelExprKind::Universe, std::move(p));
    n->level = l;
    return RelExpr(n);
  }
  // A saturated application to the relevant arguments, in source order.
  static RelExpr App(Provenance p, RelExpr f, std::vector<RelExpr> args) {
    auto n = mk(RelExprKind::App, std::move(p));
    n->fun = std::move(f);
    n->args = std::move(args);
    return RelExpr(n);
  }
  // An application to fewer arguments than `arity`, the number the function
  // expects.
  static RelExpr PartialApp(Provenance p, std::int64_t arity, RelExpr f, std::vector<RelExpr> args) {
    auto n = mk(RelExprKind::PartialApp, std::move(p));
    n->arity = arity;
    n->fun = std::move(f);
    n->args = std::move(args);
    return RelExpr(n);
  }
  static RelExpr Pi(Provenance p, Binder b, RelExpr body) {
    auto n = mk(RelExprKind::Pi, std::move(p));
    n->binders.push_back(std::move(b));
    n->body = std::move(body);
    return RelExpr(n);
  }
  static RelExpr Builtin(Provenance p, B b) {
    auto n = mk(RelExprKind::Builtin, std::move(p));
    n->builtin.emplace(std::move(b));
    return RelExpr(n);
  }
  static RelExpr BoundVar(Provenance p, Var v) {
    auto n = mk(RelExprKind::BoundVar, std::move(p));
    n->var.emplace(std::move(v));
    return RelExpr(n);
  }
  static RelExpr FreeVar(Provenance p, Identifier i) {
    auto n = mk(RelExprKind::FreeVar, std::move(p));
    n->identifier = std::move(i);
    return RelExpr(n);
  }
  // The bound expression, the binder, then the body.
  static RelExpr Let(Provenance p, RelExpr bound, Binder b, RelExpr body) {
    auto n = mk(RelExprKind::Let, std::move(p));
    n->bound = std::move(bound);
    n->binders.push_back(std::move(b));
    n->body = std::move(body);
    return RelExpr(n);
  }
  // A lambda binding several variables at once, outermost first.
  static RelExpr Lam(Provenance p, std::vector<Binder> binders, RelExpr body) {
    auto n = mk(RelExprKind::Lam, std::move(p));
    n->binders = std::move(binders);
    n->body = std::move(body);
    return RelExpr(n);
  }

  bool isNull() const noexcept { return !node_; }
  RelExprKind kind() const noexcept { return node_->kind; }
  const Provenance& provenance() const noexcept { return node_->provenance; }
  const Node& node() const noexcept { return *node_; }
  const Node* nodePtr() const noexcept { return node_.get(); }

  // Accessors (meaningful only for the kinds listed at RelExprNode).
  UniverseLevel level() const noexcept { return node_->level; }
  std::int64_t arity() const noexcept { return node_->arity; }
  const RelExpr& fun() const noexcept { return node_->fun; }
  const std::vector<RelExpr>& args() const noexcept { return node_->args; }
  const Binder& binder() const noexcept { return node_->binders.front(); }
  const std::vector<Binder>& binders() const noexcept { return node_->binders; }
  const RelExpr& bound() const noexcept { return node_->bound; }
  const RelExpr& body() const noexcept { return node_->body; }
  const B& builtin() const noexcept { return *node_->builtin; }
  const Var& var() const noexcept { return *node_->var; }
  const Identifier& identifier() const noexcept { return node_->identifier; }

private:
  static Node* mk(RelExprKind k, Provenance p) { return new Node(k, std::move(p)); }
  explicit RelExpr(Node* n) : node_(n) {}

  Prelude::Rc<const Node> node_;
};

// Structural equality, provenance ignored (iterative).
template <class Var, class B>
bool operator==(const RelExpr<Var, B>& a, const RelExpr<Var, B>& b) {
  using N = RelExprNode<Var, B>;
  std::vector<std::pair<const N*, const N*>> work{{a.nodePtr(), b.nodePtr()}};
  auto binders = [&work](const std::vector<RelBinder<Var, B>>& xs, const std::vector<RelBinder<Var, B>>& ys) {
    if (xs.size() != ys.size()) return false;
    for (std::size_t i = 0; i < xs.size(); ++i) {
      if (xs[i].name != ys[i].name) return false;
      work.emplace_back(xs[i].type.nodePtr(), ys[i].type.nodePtr());
    }
    return true;
  };
  auto children = [&work](const std::vector<RelExpr<Var, B>>& xs, const std::vector<RelExpr<Var, B>>& ys) {
    if (xs.size() != ys.size()) return false;
    for (std::size_t i = 0; i < xs.size(); ++i) work.emplace_back(xs[i].nodePtr(), ys[i].nodePtr());
    return true;
  };
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x == y) continue;
    if (!x || !y || x->kind != y->kind) return false;
    switch (x->kind) {
    case RelExprKind::Universe:
      if (x->level != y->level) return false;
      break;
    case RelExprKind::PartialApp:
      if (x->arity != y->arity) return false;
      [[fallthrough]];
    case RelExprKind::App:
      if (!children(x->args, y->args)) return false;
      work.emplace_back(x->fun.nodePtr(), y->fun.nodePtr());
      break;
    case RelExprKind::Let:
      work.emplace_back(x->bound.nodePtr(), y->bound.nodePtr());
      [[fallthrough]];
    case RelExprKind::Pi:
    case RelExprKind::Lam:
      if (!binders(x->binders, y->binders)) return false;
      work.emplace_back(x->body.nodePtr(), y->body.nodePtr());
      break;
    case RelExprKind::Builtin:
      if (!(*x->builtin == *y->builtin)) return false;
      break;
    case RelExprKind::BoundVar:
      if (!(*x->var == *y->var)) return false;
      break;
    case RelExprKind::FreeVar:
      if (x->identifier != y->identifier) return false;
      break;
    }
  }
  return true;
}

// `DefPostulate`: provenance, identifier, type.
template <class Var, class B>
struct RelDefPostulate {
  Provenance provenance;
  Identifier identifier;
  RelExpr<Var, B> type;

  friend bool operator==(const RelDefPostulate& a, const RelDefPostulate& b) {
    return a.identifier == b.identifier && a.type == b.type;
  }
};

// `DefFunction`: provenance, identifier, type, body.
template <class Var, class B>
struct RelDefFunction {
  Provenance provenance;
  Identifier identifier;
  RelExpr<Var, B> type;
  RelExpr<Var, B> body;

  friend bool operator==(const RelDefFunction& a, const RelDefFunction& b) {
    return a.identifier == b.identifier && a.type == b.type && a.body == b.body;
  }
};

// A relevant-only declaration: `DefPostulate` or `DefFunction`, in that order.
template <class Var, class B>
using RelDecl = std::variant<RelDefPostulate<Var, B>, RelDefFunction<Var, B>>;

// A relevant-only program (constructor `Main`): the declarations in order.
template <class Var, class B>
struct RelProg {
  std::vector<RelDecl<Var, B>> decls;

  friend bool operator==(const RelProg&, const RelProg&) = default;
};

// Applies f to the type of a postulate, and to the type and then the body of
// a function, keeping provenance and identifier. f may change the variable
// representation and the builtin set.
template <class Var, class B, class F>
auto fmapRelDecl(F&& f, const RelDecl<Var, B>& d) {
  using Out = std::decay_t<decltype(f(std::declval<const RelExpr<Var, B>&>()))>;
  using Var2 = std::decay_t<decltype(std::declval<const Out&>().var())>;
  using B2 = std::decay_t<decltype(std::declval<const Out&>().builtin())>;
  using D2 = RelDecl<Var2, B2>;
  if (auto p = std::get_if<RelDefPostulate<Var, B>>(&d))
    return D2{RelDefPostulate<Var2, B2>{p->provenance, p->identifier, f(p->type)}};
  const auto& fn = std::get<RelDefFunction<Var, B>>(d);
  Out type = f(fn.type);
  Out body = f(fn.body);
  return D2{RelDefFunction<Var2, B2>{fn.provenance, fn.identifier, std::move(type), std::move(body)}};
}

// fmapRelDecl over every declaration of the program, in order.
template <class Var, class B, class F>
auto fmapRelProg(F&& f, const RelProg<Var, B>& prog) {
  using D2 = decltype(fmapRelDecl(f, std::declval<const RelDecl<Var, B>&>()));
  using Var2 = std::decay_t<decltype(std::get<1>(std::declval<const D2&>()).type.var())>;
  using B2 = std::decay_t<decltype(std::get<1>(std::declval<const D2&>()).type.builtin())>;
  RelProg<Var2, B2> out;
  out.decls.reserve(prog.decls.size());
  for (const auto& d : prog.decls) out.decls.push_back(fmapRelDecl(f, d));
  return out;
}

} // namespace Torvane::Expr::Relevant
