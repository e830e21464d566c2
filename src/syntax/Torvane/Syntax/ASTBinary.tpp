#pragma once
// Definitions of the generic binary forms declared in ASTBinary.hpp;
// included by the .cpp files that instantiate them
// (TORVANE_INSTANTIATE_SYNTAX_BINARY).
#include <string>
#include <utility>
#include <vector>

#include "Torvane/Syntax/ASTBinary.hpp"

namespace Torvane::Syntax {

namespace detail {

template <class Var, class B>
void putBinderHead(Prelude::Encoder& out, const Binder<Var, B>& b) {
  putProvenance(out, b.provenance);
  putBinderDisplayForm(out, b.displayForm);
  putVisibility(out, b.visibility);
  putRelevance(out, b.relevance);
}

} // namespace detail

template <class Var, class B>
void BinaryFamily<Var, B>::putExprImpl(Prelude::Encoder& out, const Expr<Var, B>& e, PutFn<Var> putVar, PutFn<B> putBuiltin) {
  using N = ExprNode<Var, B>;
  if (e.isNull()) developerError("binary form of a null expression");
  // Post-order: a node is written when all its sub-expressions are.
  struct Frame {
    const N* node;
    bool expanded;
  };
  std::vector<Frame> stack{{e.node(), false}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const N* n = f.node;
    if (!f.expanded) {
      stack.push_back(Frame{n, true});
      // Push sub-expressions in reverse so they are written in field order.
      auto push = [&](const Expr<Var, B>& sub) { stack.push_back(Frame{sub.node(), false}); };
      switch (n->kind) {
      case ExprKind::App: {
        auto app = &appNode(n);
        for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) push(it->expr);
        push(app->fun);
        break;
      }
      case ExprKind::Pi: {
        auto pi = static_cast<const PiExpr<Var, B>*>(n);
        push(pi->body);
        push(pi->binder.type);
        break;
      }
      case ExprKind::Lam: {
        auto lam = static_cast<const LamExpr<Var, B>*>(n);
        push(lam->body);
        push(lam->binder.type);
        break;
      }
      case ExprKind::Let: {
        auto let = static_cast<const LetExpr<Var, B>*>(n);
        push(let->body);
        push(let->binder.type);
        push(let->bound);
        break;
      }
      default: break;
      }
      continue;
    }
    out.putU8(static_cast<std::uint8_t>(n->kind));
    putProvenance(out, n->provenance);
    switch (n->kind) {
    case ExprKind::Universe: out.putI64(static_cast<const UniverseExpr<Var, B>*>(n)->level.level); break;
    case ExprKind::App: {
      auto app = &appNode(n);
      out.putLength(app->args.size());
      for (const auto& a : app->args) {
        putProvenance(out, a.provenance);
        putVisibility(out, a.visibility);
        putRelevance(out, a.relevance);
      }
      break;
    }
    case ExprKind::Pi: detail::putBinderHead(out, static_cast<const PiExpr<Var, B>*>(n)->binder); break;
    case ExprKind::Builtin: putBuiltin(out, static_cast<const BuiltinExpr<Var, B>*>(n)->builtin); break;
    case ExprKind::BoundVar: putVar(out, static_cast<const BoundVarExpr<Var, B>*>(n)->var); break;
    case ExprKind::FreeVar: putIdentifier(out, static_cast<const FreeVarExpr<Var, B>*>(n)->identifier); break;
    case ExprKind::Hole: putName(out, static_cast<const HoleExpr<Var, B>*>(n)->name); break;
    case ExprKind::Meta: out.putI64(static_cast<const MetaExpr<Var, B>*>(n)->meta.id); break;
    case ExprKind::Let: detail::putBinderHead(out, static_cast<const LetExpr<Var, B>*>(n)->binder); break;
    case ExprKind::Lam: detail::putBinderHead(out, static_cast<const LamExpr<Var, B>*>(n)->binder); break;
    }
  }
  // End marker: tells the reader the expression is complete.
  out.putU8(0xFF);
}

template <class Var, class B>
Expr<Var, B> BinaryFamily<Var, B>::getExprImpl(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin) {
  using E = Expr<Var, B>;
  std::vector<E> done;
  auto pop = [&](std::size_t n, const char* what) {
    if (done.size() < n) in.fail(std::string("expression ") + what + " lacks its sub-expressions");
  };
  auto binderHead = [&](E type) {
    Binder<Var, B> b;
    b.provenance = getProvenance(in);
    b.displayForm = getBinderDisplayForm(in);
    b.visibility = getVisibility(in);
    b.relevance = getRelevance(in);
    b.type = std::move(type);
    return b;
  };
  for (std::uint64_t steps = 0;; ++steps) {
    if ((steps & 0x3FF) == 0) in.checkDeadline();
    std::uint8_t tag = in.getU8();
    if (tag == 0xFF) break;
    if (tag > static_cast<std::uint8_t>(ExprKind::Lam)) in.fail("invalid expression tag " + std::to_string(tag));
    Provenance p = getProvenance(in);
    switch (static_cast<ExprKind>(tag)) {
    case ExprKind::Universe: done.push_back(E::Universe(p, UniverseLevel{in.getI64()})); break;
    case ExprKind::App: {
      // Each argument's fields take at least 34 bytes; the sub-expressions
      // must already have been read.
      std::size_t n = in.getLength(34);
      if (n == 0) in.fail("application without arguments");
      pop(n + 1, "application");
      std::vector<Arg<Var, B>> args(n);
      for (auto& a : args) {
        a.provenance = getProvenance(in);
        a.visibility = getVisibility(in);
        a.relevance = getRelevance(in);
      }
      std::size_t base = done.size() - n;
      for (std::size_t k = 0; k < n; ++k) args[k].expr = std::move(done[base + k]);
      E fun = std::move(done[base - 1]);
      done.resize(base - 1);
      done.push_back(E::App(p, std::move(fun), std::move(args)));
      break;
    }
    case ExprKind::Pi:
    case ExprKind::Lam: {
      pop(2, tag == static_cast<std::uint8_t>(ExprKind::Pi) ? "Pi" : "Lam");
      E body = std::move(done.back());
      done.pop_back();
      E type = std::move(done.back());
      done.pop_back();
      Binder<Var, B> b = binderHead(std::move(type));
      done.push_back(tag == static_cast<std::uint8_t>(ExprKind::Pi) ? E::Pi(p, std::move(b), std::move(body))
                                                                    : E::Lam(p, std::move(b), std::move(body)));
      break;
    }
    case ExprKind::Let: {
      pop(3, "Let");
      E body = std::move(done.back());
      done.pop_back();
      E type = std::move(done.back());
      done.pop_back();
      E bound = std::move(done.back());
      done.pop_back();
      Binder<Var, B> b = binderHead(std::move(type));
      done.push_back(E::Let(p, std::move(bound), std::move(b), std::move(body)));
      break;
    }
    case ExprKind::Builtin: done.push_back(E::Builtin(p, getBuiltin(in))); break;
    case ExprKind::BoundVar: done.push_back(E::BoundVar(p, getVar(in))); break;
    case ExprKind::FreeVar: done.push_back(E::FreeVar(p, getIdentifier(in))); break;
    case ExprKind::Hole: done.push_back(E::Hole(p, getName(in))); break;
    case ExprKind::Meta: done.push_back(E::Meta(p, MetaID{in.getI64()})); break;
    }
  }
  if (done.size() != 1) in.fail("expression ends with " + std::to_string(done.size()) + " parts instead of one");
  return std::move(done.back());
}

template <class Var, class B>
void BinaryFamily<Var, B>::putDeclImpl(Prelude::Encoder& out, const Decl<Var, B>& d, PutFn<Var> putVar, PutFn<B> putBuiltin) {
  using E = Expr<Var, B>;
  if (auto a = std::get_if<DefAbstract<E>>(&d)) {
    out.putU8(0);
    putProvenance(out, a->provenance);
    putIdentifier(out, a->identifier);
    putDefAbstractSort(out, a->sort);
    putExpr(out, a->type, putVar, putBuiltin);
    return;
  }
  const auto& f = std::get<DefFunction<E>>(d);
  out.putU8(1);
  putProvenance(out, f.provenance);
  putIdentifier(out, f.identifier);
  out.putList(f.annotations, [](Prelude::Encoder& o, Annotation a) { putAnnotation(o, a); });
  putExpr(out, f.type, putVar, putBuiltin);
  putExpr(out, f.body, putVar, putBuiltin);
}

template <class Var, class B>
Decl<Var, B> BinaryFamily<Var, B>::getDeclImpl(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin) {
  using E = Expr<Var, B>;
  std::uint8_t tag = in.getTag(2);
  Provenance p = getProvenance(in);
  Identifier ident = getIdentifier(in);
  if (tag == 0) {
    DefAbstractSort sort = getDefAbstractSort(in);
    E type = getExpr(in, getVar, getBuiltin);
    return DefAbstract<E>{std::move(p), std::move(ident), sort, std::move(type)};
  }
  std::vector<Annotation> anns = in.getList([](Prelude::Decoder& d) { return getAnnotation(d); });
  E type = getExpr(in, getVar, getBuiltin);
  E body = getExpr(in, getVar, getBuiltin);
  return DefFunction<E>{std::move(p), std::move(ident), std::move(anns), std::move(type), std::move(body)};
}

template <class Var, class B>
void BinaryFamily<Var, B>::putProgImpl(Prelude::Encoder& out, const Prog<Var, B>& p, PutFn<Var> putVar, PutFn<B> putBuiltin) {
  out.putLength(p.decls.size());
  for (const auto& d : p.decls) putDecl(out, d, putVar, putBuiltin);
}

template <class Var, class B>
Prog<Var, B> BinaryFamily<Var, B>::getProgImpl(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin) {
  Prog<Var, B> p;
  p.decls = in.getList([&](Prelude::Decoder& d) { return getDecl(d, getVar, getBuiltin); });
  return p;
}

} // namespace Torvane::Syntax

// Instantiates the binary forms of ASTBinary.tpp for one variable type and
// builtin set; use once, in one .cpp, at namespace scope.
#define TORVANE_INSTANTIATE_SYNTAX_BINARY(VAR, BUILTIN) template struct Torvane::Syntax::BinaryFamily<VAR, BUILTIN>;
