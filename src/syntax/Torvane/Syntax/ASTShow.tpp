#pragma once
// Definitions of the generic debug text forms declared in ASTShow.hpp;
// included by the .cpp files that instantiate them
// (TORVANE_INSTANTIATE_SYNTAX_SHOW).
#include <utility>
#include <vector>

#include "Torvane/Syntax/ASTShow.hpp"

namespace Torvane::Syntax {

namespace detail {

template <class Var, class B>
class ExprShower {
public:
  ExprShower(ShowFn<Var> showVar, ShowFn<B> showBuiltin) : showVar_(showVar), showBuiltin_(showBuiltin) {}

  using N = ExprNode<Var, B>;
  // A piece of output: a text, or an expression still to write at a precedence.
  struct Piece {
    std::string text;
    const N* node = nullptr;
    int prec = 0;
  };
  using Pieces = std::vector<Piece>;

  void text(Pieces& ps, std::string t) { ps.push_back(Piece{std::move(t), nullptr, 0}); }
  void sub(Pieces& ps, const Expr<Var, B>& e, int prec) { ps.push_back(Piece{{}, e.node(), prec}); }

  void arg(Pieces& ps, const Arg<Var, B>& a, int prec) {
    text(ps, open(prec) + "Arg " + showVisibility(a.visibility, 11) + " " + showRelevance(a.relevance) + " ");
    sub(ps, a.expr, 11);
    text(ps, close(prec));
  }
  void binder(Pieces& ps, const Binder<Var, B>& b, int prec) {
    text(ps, open(prec) + "Binder " + showBinderDisplayForm(b.displayForm) + " " + showVisibility(b.visibility, 11) +
                 " " + showRelevance(b.relevance) + " ");
    sub(ps, b.type, 11);
    text(ps, close(prec));
  }
  void argList(Pieces& ps, const std::vector<Arg<Var, B>>& args) {
    text(ps, "[");
    for (std::size_t k = 0; k < args.size(); ++k) {
      if (k > 0) text(ps, ",");
      arg(ps, args[k], 0);
    }
    text(ps, "]");
  }
  void decl(Pieces& ps, const Decl<Var, B>& d, int prec) {
    if (auto a = std::get_if<DefAbstract<Expr<Var, B>>>(&d)) {
      text(ps, open(prec) + "DefAbstract " + showIdentifier(a->identifier, 11) + " " + showDefAbstractSort(a->sort, 11) +
                   " ");
      sub(ps, a->type, 11);
    } else {
      const auto& f = std::get<DefFunction<Expr<Var, B>>>(d);
      std::string anns = "[";
      for (std::size_t k = 0; k < f.annotations.size(); ++k) anns += (k ? "," : "") + showAnnotation(f.annotations[k]);
      text(ps, open(prec) + "DefFunction " + showIdentifier(f.identifier, 11) + " " + anns + "] ");
      sub(ps, f.type, 11);
      text(ps, " ");
      sub(ps, f.body, 11);
    }
    text(ps, close(prec));
  }

  // Writes the pieces, expanding expressions with the work stack.
  std::string run(Pieces initial) {
    std::string out;
    std::vector<Piece> stack(std::make_move_iterator(initial.rbegin()), std::make_move_iterator(initial.rend()));
    Pieces ps;
    while (!stack.empty()) {
      Piece p = std::move(stack.back());
      stack.pop_back();
      if (!p.node) {
        out += p.text;
        continue;
      }
      ps.clear();
      expand(ps, p.node, p.prec);
      for (auto it = ps.rbegin(); it != ps.rend(); ++it) stack.push_back(std::move(*it));
    }
    return out;
  }

private:
  static std::string open(int prec) { return prec >= 11 ? "(" : ""; }
  static std::string close(int prec) { return prec >= 11 ? ")" : ""; }

  void expand(Pieces& ps, const N* node, int prec) {
    auto head = [&](const char* name) { text(ps, open(prec) + name); };
    switch (node->kind) {
    case ExprKind::Universe:
      head("Universe ");
      text(ps, showUniverseLevel(static_cast<const UniverseExpr<Var, B>*>(node)->level, 11));
      break;
    case ExprKind::App: {
      auto app = &appNode(node);
      head("App ");
      sub(ps, app->fun, 11);
      text(ps, " ");
      argList(ps, app->args);
      break;
    }
    case ExprKind::Pi: {
      auto pi = static_cast<const PiExpr<Var, B>*>(node);
      head("Pi ");
      binder(ps, pi->binder, 11);
      text(ps, " ");
      sub(ps, pi->body, 11);
      break;
    }
    case ExprKind::Builtin:
      head("Builtin ");
      text(ps, showBuiltin_(static_cast<const BuiltinExpr<Var, B>*>(node)->builtin, 11));
      break;
    case ExprKind::BoundVar:
      head("BoundVar ");
      text(ps, showVar_(static_cast<const BoundVarExpr<Var, B>*>(node)->var, 11));
      break;
    case ExprKind::FreeVar:
      head("FreeVar ");
      text(ps, showIdentifier(static_cast<const FreeVarExpr<Var, B>*>(node)->identifier, 11));
      break;
    case ExprKind::Hole:
      head("Hole ");
      text(ps, showName(static_cast<const HoleExpr<Var, B>*>(node)->name, 11));
      break;
    case ExprKind::Meta:
      head("Meta ");
      text(ps, showMetaID(static_cast<const MetaExpr<Var, B>*>(node)->meta, 11));
      break;
    case ExprKind::Let: {
      auto let = static_cast<const LetExpr<Var, B>*>(node);
      head("Let ");
      sub(ps, let->bound, 11);
      text(ps, " ");
      binder(ps, let->binder, 11);
      text(ps, " ");
      sub(ps, let->body, 11);
      break;
    }
    case ExprKind::Lam: {
      auto lam = static_cast<const LamExpr<Var, B>*>(node);
      head("Lam ");
      binder(ps, lam->binder, 11);
      text(ps, " ");
      sub(ps, lam->body, 11);
      break;
    }
    }
    text(ps, close(prec));
  }

  ShowFn<Var> showVar_;
  ShowFn<B> showBuiltin_;
};

} // namespace detail

template <class Var, class B>
std::string ShowFamily<Var, B>::showExprImpl(const Expr<Var, B>& e, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  detail::ExprShower<Var, B> w(showVar, showBuiltin);
  typename detail::ExprShower<Var, B>::Pieces ps;
  w.sub(ps, e, prec);
  return w.run(std::move(ps));
}

template <class Var, class B>
std::string ShowFamily<Var, B>::showArgImpl(const Arg<Var, B>& a, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  detail::ExprShower<Var, B> w(showVar, showBuiltin);
  typename detail::ExprShower<Var, B>::Pieces ps;
  w.arg(ps, a, prec);
  return w.run(std::move(ps));
}

template <class Var, class B>
std::string ShowFamily<Var, B>::showBinderImpl(const Binder<Var, B>& b, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  detail::ExprShower<Var, B> w(showVar, showBuiltin);
  typename detail::ExprShower<Var, B>::Pieces ps;
  w.binder(ps, b, prec);
  return w.run(std::move(ps));
}

template <class Var, class B>
std::string ShowFamily<Var, B>::showDeclImpl(const Decl<Var, B>& d, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  detail::ExprShower<Var, B> w(showVar, showBuiltin);
  typename detail::ExprShower<Var, B>::Pieces ps;
  w.decl(ps, d, prec);
  return w.run(std::move(ps));
}

template <class Var, class B>
std::string ShowFamily<Var, B>::showProgImpl(const Prog<Var, B>& p, int prec, ShowFn<Var> showVar, ShowFn<B> showBuiltin) {
  detail::ExprShower<Var, B> w(showVar, showBuiltin);
  typename detail::ExprShower<Var, B>::Pieces ps;
  w.text(ps, std::string(prec >= 11 ? "(" : "") + "Main [");
  for (std::size_t k = 0; k < p.decls.size(); ++k) {
    if (k > 0) w.text(ps, ",");
    w.decl(ps, p.decls[k], 0);
  }
  w.text(ps, std::string("]") + (prec >= 11 ? ")" : ""));
  return w.run(std::move(ps));
}

} // namespace Torvane::Syntax

// Instantiates the text forms of ASTShow.tpp for one variable type and
// builtin set; use once, in one .cpp, at namespace scope.
#define TORVANE_INSTANTIATE_SYNTAX_SHOW(VAR, BUILTIN) template struct Torvane::Syntax::ShowFamily<VAR, BUILTIN>;
