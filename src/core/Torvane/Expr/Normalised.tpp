#pragma once
// Definitions of the generic walks over values declared in Normalised.hpp.
// Included only by the .cpp that instantiates the expression core for a
// builtin set.
#include <string>
#include <variant>
#include <vector>

#include "Torvane/Expr/BuiltinInterface.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Show.hpp"

namespace Torvane::Expr::Normalised {

namespace detail {

// Pairs of values and of environments still to compare.
template <class B>
struct EqualityWork {
  std::vector<std::pair<const ValueNode<B>*, const ValueNode<B>*>> values;

  bool binderHead(const VBinder<B>& x, const VBinder<B>& y) {
    if (!(x.displayForm == y.displayForm && x.visibility == y.visibility && x.relevance == y.relevance)) return false;
    values.emplace_back(x.type.node(), y.type.node());
    return true;
  }
  bool spine(const Spine<B>& x, const Spine<B>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t k = 0; k < x.size(); ++k) {
      if (x[k].visibility != y[k].visibility || x[k].relevance != y[k].relevance) return false;
      values.emplace_back(x[k].expr.node(), y[k].expr.node());
    }
    return true;
  }
  // Compares two environments entry by entry, queueing the values.
  bool env(const Env<B>& x, const Env<B>& y) {
    if (x.size() != y.size() || x.hash() != y.hash()) return false;
    const Env<B>* a = &x;
    const Env<B>* b = &y;
    while (!a->empty() && !a->sameNode(*b)) {
      if (a->front().name != b->front().name) return false;
      values.emplace_back(a->front().value.node(), b->front().value.node());
      a = &a->tail();
      b = &b->tail();
    }
    return true;
  }
  bool node(const ValueNode<B>* x, const ValueNode<B>* y) {
    if (x == y) return true;
    if (!x || !y || x->kind != y->kind || x->hash != y->hash) return false;
    switch (x->kind) {
    case ValueKind::VUniverse:
      return static_cast<const VUniverseNode<B>*>(x)->level == static_cast<const VUniverseNode<B>*>(y)->level;
    case ValueKind::VLam: {
      auto a = static_cast<const VLamNode<B>*>(x);
      auto b = static_cast<const VLamNode<B>*>(y);
      return binderHead(a->binder, b->binder) && env(a->env, b->env) && a->body == b->body;
    }
    case ValueKind::VPi: {
      auto a = static_cast<const VPiNode<B>*>(x);
      auto b = static_cast<const VPiNode<B>*>(y);
      if (!binderHead(a->binder, b->binder)) return false;
      values.emplace_back(a->body.node(), b->body.node());
      return true;
    }
    case ValueKind::VMeta: {
      auto a = static_cast<const VMetaNode<B>*>(x);
      auto b = static_cast<const VMetaNode<B>*>(y);
      if (a->meta != b->meta) return false;
      // Two runs of variables are equal when they are the same run.
      if (a->run() && b->run()) return a->run()->start == b->run()->start && a->run()->count == b->run()->count;
      return spine(a->spine(), b->spine());
    }
    case ValueKind::VFreeVar: {
      auto a = static_cast<const VFreeVarNode<B>*>(x);
      auto b = static_cast<const VFreeVarNode<B>*>(y);
      return a->identifier == b->identifier && spine(a->spine, b->spine);
    }
    case ValueKind::VBoundVar: {
      auto a = static_cast<const VBoundVarNode<B>*>(x);
      auto b = static_cast<const VBoundVarNode<B>*>(y);
      return a->level == b->level && spine(a->spine, b->spine);
    }
    case ValueKind::VBuiltin: {
      auto a = static_cast<const VBuiltinNode<B>*>(x);
      auto b = static_cast<const VBuiltinNode<B>*>(y);
      return a->builtin == b->builtin && spine(a->spine, b->spine);
    }
    }
    return false;
  }
  bool run() {
    while (!values.empty()) {
      auto [x, y] = values.back();
      values.pop_back();
      if (!node(x, y)) return false;
    }
    return true;
  }
};

// The debug text forms, built with an explicit work stack: the pending
// pieces (literal text, or a node to show at a precedence) sit on a stack
// with the next piece on top.
template <class B>
class ShowWalk {
public:
  std::string run() {
    while (!stack_.empty()) {
      Piece piece = std::move(stack_.back());
      stack_.pop_back();
      if (auto text = std::get_if<std::string>(&piece.what)) out_ += *text;
      else if (auto e = std::get_if<const Syntax::ExprNode<Ix, B>*>(&piece.what)) expr(*e, piece.prec);
      else value(std::get<const ValueNode<B>*>(piece.what), piece.prec);
    }
    return std::move(out_);
  }

  // The pieces of one form in reading order: literal text, or a node to
  // show at a precedence.
  using Pieces = std::vector<std::pair<std::variant<std::string, const Syntax::ExprNode<Ix, B>*, const ValueNode<B>*>, int>>;

  // Text before the first node is written at once; the rest waits on the
  // stack.
  void queue(Pieces pieces) {
    std::size_t first = 0;
    for (; first < pieces.size(); ++first) {
      auto text = std::get_if<std::string>(&pieces[first].first);
      if (!text) break;
      out_ += *text;
    }
    for (std::size_t k = pieces.size(); k > first; --k)
      stack_.push_back(Piece{std::move(pieces[k - 1].first), pieces[k - 1].second});
  }

  static std::string visibility(Syntax::Visibility v, int prec) {
    if (v.isExplicit()) return "Explicit";
    std::string s = std::string(v.isImplicit() ? "Implicit " : "Instance ") + (v.inserted() ? "True" : "False");
    return prec >= 11 ? "(" + s + ")" : s;
  }
  static std::string relevance(Syntax::Relevance r) { return r == Syntax::Relevance::Relevant ? "Relevant" : "Irrelevant"; }
  static std::string displayForm(const Syntax::BinderDisplayForm& d) {
    using K = Syntax::BinderNamingForm::Kind;
    std::string naming = d.namingForm.kind() == K::OnlyType
                             ? "OnlyType"
                             : std::string(d.namingForm.kind() == K::OnlyName ? "OnlyName " : "NameAndType ") +
                                   Prelude::showString(d.namingForm.nameOrEmpty()).str();
    return "(" + naming + "," + (d.flag ? "True" : "False") + ")";
  }
  static std::string identifier(const Syntax::Identifier& i) {
    return Prelude::showCon("Identifier", {Prelude::showCon(i.module == Syntax::Module::User ? "User" : "StdLib"),
                                           Prelude::showString(i.name)})
        .inArgument();
  }
  static std::string open(int prec) { return prec >= 11 ? "(" : ""; }
  static std::string close(int prec) { return prec >= 11 ? ")" : ""; }

  // An expression or a value.
  template <class E>
  void addSub(Pieces& ps, const E& sub, int prec) {
    ps.emplace_back(sub.node(), prec);
  }
  // "Arg vis rel e".
  template <class E>
  void addArg(Pieces& ps, const Syntax::GenericArg<E>& a, int prec) {
    ps.emplace_back(open(prec) + "Arg " + visibility(a.visibility, 11) + " " + relevance(a.relevance) + " ", 0);
    addSub(ps, a.expr, 11);
    ps.emplace_back(close(prec), 0);
  }
  // "Binder (naming,flag) vis rel type".
  template <class E>
  void addBinder(Pieces& ps, const Syntax::GenericBinder<E>& b, int prec) {
    ps.emplace_back(open(prec) + "Binder " + displayForm(b.displayForm) + " " + visibility(b.visibility, 11) + " " +
                        relevance(b.relevance) + " ",
                    0);
    addSub(ps, b.type, 11);
    ps.emplace_back(close(prec), 0);
  }
  template <class E>
  void addArgList(Pieces& ps, const std::vector<Syntax::GenericArg<E>>& args) {
    ps.emplace_back("[", 0);
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k > 0) ps.emplace_back(",", 0);
      addArg(ps, args[k], 0);
    }
    ps.emplace_back("]", 0);
  }
  void addEnv(Pieces& ps, const Env<B>& env) {
    ps.emplace_back("[", 0);
    bool first = true;
    env.forEach([&](const EnvEntry<B>& entry) {
      ps.emplace_back(std::string(first ? "" : ",") + "(" +
                          (entry.name ? "Just " + Prelude::showString(*entry.name).str() : std::string("Nothing")) + ",",
                      0);
      addSub(ps, entry.value, 0);
      ps.emplace_back(")", 0);
      first = false;
    });
    ps.emplace_back("]", 0);
  }

private:
  struct Piece {
    std::variant<std::string, const Syntax::ExprNode<Ix, B>*, const ValueNode<B>*> what;
    int prec;
  };

  void expr(const Syntax::ExprNode<Ix, B>* node, int prec) {
    using K = Syntax::ExprKind;
    Pieces ps;
    ps.reserve(12);
    auto head = [&](const char* name) { ps.emplace_back(open(prec) + name, 0); };
    switch (node->kind) {
    case K::Universe:
      head("Universe (UniverseLevel ");
      ps.emplace_back(std::to_string(static_cast<const Syntax::UniverseExpr<Ix, B>*>(node)->level.level) + ")", 0);
      break;
    case K::App: {
      auto app = &Syntax::appNode(node);
      head("App ");
      addSub(ps, app->fun, 11);
      ps.emplace_back(" ", 0);
      addArgList(ps, app->args);
      break;
    }
    case K::Pi:
    case K::Lam: {
      const auto& binder = node->kind == K::Pi ? static_cast<const Syntax::PiExpr<Ix, B>*>(node)->binder
                                               : static_cast<const Syntax::LamExpr<Ix, B>*>(node)->binder;
      const auto& body = node->kind == K::Pi ? static_cast<const Syntax::PiExpr<Ix, B>*>(node)->body
                                             : static_cast<const Syntax::LamExpr<Ix, B>*>(node)->body;
      head(node->kind == K::Pi ? "Pi " : "Lam ");
      addBinder(ps, binder, 11);
      ps.emplace_back(" ", 0);
      addSub(ps, body, 11);
      break;
    }
    case K::Builtin:
      head("Builtin ");
      ps.emplace_back(BuiltinInterface::BuiltinInterface<B>::show(static_cast<const Syntax::BuiltinExpr<Ix, B>*>(node)->builtin, 11), 0);
      break;
    case K::BoundVar:
      head("BoundVar ");
      ps.emplace_back(DeBruijn::showIx(static_cast<const Syntax::BoundVarExpr<Ix, B>*>(node)->var, 11), 0);
      break;
    case K::FreeVar:
      head("FreeVar ");
      ps.emplace_back(identifier(static_cast<const Syntax::FreeVarExpr<Ix, B>*>(node)->identifier), 0);
      break;
    case K::Hole:
      head("Hole ");
      ps.emplace_back(Prelude::showString(static_cast<const Syntax::HoleExpr<Ix, B>*>(node)->name).str(), 0);
      break;
    case K::Meta:
      head("Meta (MetaID ");
      ps.emplace_back(Prelude::showInt(static_cast<const Syntax::MetaExpr<Ix, B>*>(node)->meta.id).inArgument() + ")", 0);
      break;
    case K::Let: {
      auto let = static_cast<const Syntax::LetExpr<Ix, B>*>(node);
      head("Let ");
      addSub(ps, let->bound, 11);
      ps.emplace_back(" ", 0);
      addBinder(ps, let->binder, 11);
      ps.emplace_back(" ", 0);
      addSub(ps, let->body, 11);
      break;
    }
    }
    ps.emplace_back(close(prec), 0);
    queue(std::move(ps));
  }

  void value(const ValueNode<B>* node, int prec) {
    using K = ValueKind;
    Pieces ps;
    ps.reserve(12);
    auto head = [&](const char* name) { ps.emplace_back(open(prec) + name, 0); };
    auto spine = [&](const Spine<B>& s) {
      ps.emplace_back(" ", 0);
      addArgList(ps, s);
    };
    switch (node->kind) {
    case K::VUniverse:
      head("VUniverse (UniverseLevel ");
      ps.emplace_back(std::to_string(static_cast<const VUniverseNode<B>*>(node)->level.level) + ")", 0);
      break;
    case K::VLam: {
      auto lam = static_cast<const VLamNode<B>*>(node);
      head("VLam ");
      addBinder(ps, lam->binder, 11);
      ps.emplace_back(" ", 0);
      addEnv(ps, lam->env);
      ps.emplace_back(" ", 0);
      addSub(ps, lam->body, 11);
      break;
    }
    case K::VPi: {
      auto pi = static_cast<const VPiNode<B>*>(node);
      head("VPi ");
      addBinder(ps, pi->binder, 11);
      ps.emplace_back(" ", 0);
      addSub(ps, pi->body, 11);
      break;
    }
    case K::VMeta: {
      auto m = static_cast<const VMetaNode<B>*>(node);
      head("VMeta (MetaID ");
      ps.emplace_back(Prelude::showInt(m->meta.id).inArgument() + ")", 0);
      spine(m->spine());
      break;
    }
    case K::VFreeVar: {
      auto f = static_cast<const VFreeVarNode<B>*>(node);
      head("VFreeVar ");
      ps.emplace_back(identifier(f->identifier), 0);
      spine(f->spine);
      break;
    }
    case K::VBoundVar: {
      auto v = static_cast<const VBoundVarNode<B>*>(node);
      head("VBoundVar ");
      ps.emplace_back(DeBruijn::showLv(v->level, 11), 0);
      spine(v->spine);
      break;
    }
    case K::VBuiltin: {
      auto b = static_cast<const VBuiltinNode<B>*>(node);
      head("VBuiltin ");
      ps.emplace_back(BuiltinInterface::BuiltinInterface<B>::show(b->builtin, 11), 0);
      spine(b->spine);
      break;
    }
    }
    ps.emplace_back(close(prec), 0);
    queue(std::move(ps));
  }

  std::vector<Piece> stack_;
  std::string out_;
};

template <class B, class F>
std::string showWith(F&& build) {
  ShowWalk<B> walk;
  typename ShowWalk<B>::Pieces ps;
  build(walk, ps);
  walk.queue(std::move(ps));
  return walk.run();
}

} // namespace detail

template <class B>
bool NormalisedFamily<B>::equalImpl(const Value<B>& a, const Value<B>& b) {
  detail::EqualityWork<B> work;
  work.values.emplace_back(a.node(), b.node());
  return work.run();
}

template <class B>
bool NormalisedFamily<B>::equalImpl(const Env<B>& a, const Env<B>& b) {
  detail::EqualityWork<B> work;
  return work.env(a, b) && work.run();
}

template <class B>
std::string NormalisedFamily<B>::showIxExprImpl(const Expr<Ix, B>& e, int prec) {
  return detail::showWith<B>([&](auto& w, auto& ps) { w.addSub(ps, e, prec); });
}
template <class B>
std::string NormalisedFamily<B>::showValueImpl(const Value<B>& v, int prec) {
  return detail::showWith<B>([&](auto& w, auto& ps) { w.addSub(ps, v, prec); });
}
template <class B>
std::string NormalisedFamily<B>::showVBinderImpl(const VBinder<B>& b, int prec) {
  return detail::showWith<B>([&](auto& w, auto& ps) { w.addBinder(ps, b, prec); });
}
template <class B>
std::string NormalisedFamily<B>::showSpineImpl(const Spine<B>& spine) {
  return detail::showWith<B>([&](auto& w, auto& ps) { w.addArgList(ps, spine); });
}
template <class B>
std::string NormalisedFamily<B>::showGluedExprImpl(const GluedExpr<B>& g, int prec) {
  return detail::showWith<B>([&](auto& w, auto& ps) {
    ps.emplace_back(std::string(prec >= 11 ? "(" : "") + "Glued {unnormalised = ", 0);
    w.addSub(ps, g.unnormalised, 0);
    ps.emplace_back(", normalised = ", 0);
    w.addSub(ps, g.normalised, 0);
    ps.emplace_back(std::string("}") + (prec >= 11 ? ")" : ""), 0);
  });
}

} // namespace Torvane::Expr::Normalised

// Instantiates the walks of Normalised.tpp for one builtin set; use once, in
// one .cpp, at namespace scope.
#define TORVANE_INSTANTIATE_EXPR_NORMALISED(BUILTIN)                     \
  template struct Torvane::Expr::Normalised::NormalisedFamily<BUILTIN>;

// The standard builtins' instances are compiled once, in Expr/BuiltinInterface.cpp;
// every other file that includes this one links against them instead of
// compiling the members it uses again.
extern template struct Torvane::Expr::Normalised::NormalisedFamily<Torvane::Syntax::Builtin>;
