#pragma once
// Definitions of the generic binary forms declared in ASTBinary.hpp;
// included by the .cpp files that instantiate them
// (TORVANE_INSTANTIATE_SYNTAX_BINARY).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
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

inline bool innerKind(ExprKind k) noexcept {
  return k == ExprKind::App || k == ExprKind::Pi || k == ExprKind::Lam || k == ExprKind::Let;
}

// Calls f on each sub-expression of n, the last field first (so that a
// stack they are pushed on gives them back in field order). Inlined into
// both walks of the writer, whose cost is per node.
template <class Var, class B, class F>
[[gnu::always_inline]] inline void forEachSubExprLastFirst(const ExprNode<Var, B>* n, F&& f) {
  switch (n->kind) {
  case ExprKind::App: {
    auto app = &appNode(n);
    for (auto it = app->args.rbegin(); it != app->args.rend(); ++it) f(it->expr);
    f(app->fun);
    break;
  }
  case ExprKind::Pi: {
    auto pi = static_cast<const PiExpr<Var, B>*>(n);
    f(pi->body);
    f(pi->binder.type);
    break;
  }
  case ExprKind::Lam: {
    auto lam = static_cast<const LamExpr<Var, B>*>(n);
    f(lam->body);
    f(lam->binder.type);
    break;
  }
  case ExprKind::Let: {
    auto let = static_cast<const LetExpr<Var, B>*>(n);
    f(let->body);
    f(let->binder.type);
    f(let->bound);
    break;
  }
  default: break;
  }
}

// The inner nodes (applications, function types, lambdas, lets) met more
// than once in a walk of the expressions written together, found before
// writing: each is written once and remembered, and its later occurrences
// refer to it. A leaf is written at each place and not walked here. Only a
// node held more than once can be met twice, so only those are looked up;
// what is below a repeated node is walked once.
template <class Var, class B>
class SharedNodes {
public:
  using N = ExprNode<Var, B>;
  struct Entry {
    bool repeated = false;
    std::int64_t number = -1;  // once written and remembered
  };

  explicit SharedNodes(std::initializer_list<const Expr<Var, B>*> roots) {
    std::vector<const N*> stack;
    for (const Expr<Var, B>* root : roots) {
      if (root->isNull()) developerError("binary form of a null expression");
      if (innerKind(root->kind())) stack.push_back(root->node());
    }
    while (!stack.empty()) {
      const N* n = stack.back();
      stack.pop_back();
      if (n->useCount() > 1) {
        auto [it, fresh] = entries_.try_emplace(n);
        if (!fresh) {
          it->second.repeated = true;
          anyRepeated_ = true;
          continue;
        }
      }
      forEachSubExprLastFirst(n, [&](const Expr<Var, B>& sub) {
        if (innerKind(sub.kind())) stack.push_back(sub.node());
      });
    }
  }

  // The entry of a node met more than once; null for any other.
  Entry* repeated(const N* n) {
    if (!anyRepeated_ || !innerKind(n->kind) || n->useCount() < 2) return nullptr;
    auto it = entries_.find(n);
    return it != entries_.end() && it->second.repeated ? &it->second : nullptr;
  }
  void remember(Entry& entry) { entry.number = next_++; }

private:
  std::unordered_map<const N*, Entry> entries_;
  bool anyRepeated_ = false;
  std::int64_t next_ = 0;
};

template <class Var, class B>
void putExprSharing(Prelude::Encoder& out, const Expr<Var, B>& e, PutFn<Var> putVar, PutFn<B> putBuiltin,
                    SharedNodes<Var, B>& shared) {
  using N = ExprNode<Var, B>;
  using Entry = typename SharedNodes<Var, B>::Entry;
  // Post-order: a node is written when all its sub-expressions are. The
  // first occurrence of a repeated node is written (and remembered) before
  // any later one is met, since one cannot lie inside the other.
  struct Frame {
    const N* node;
    Entry* entry;  // of a repeated node, once expanded
    bool expanded;
  };
  std::vector<Frame> stack{{e.node(), nullptr, false}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const N* n = f.node;
    // A leaf is written when met; an inner node after its sub-expressions.
    if (!f.expanded && innerKind(n->kind)) {
      Entry* entry = shared.repeated(n);
      if (entry && entry->number >= 0) {
        out.putU8(referenceTag);
        out.putI64(entry->number);
        continue;
      }
      stack.push_back(Frame{n, entry, true});
      // Sub-expressions are written in field order.
      forEachSubExprLastFirst(n, [&](const Expr<Var, B>& sub) { stack.push_back(Frame{sub.node(), nullptr, false}); });
      continue;
    }
    if (f.entry) {
      out.putU8(rememberedTag(n->kind));
      shared.remember(*f.entry);
    } else {
      out.putU8(static_cast<std::uint8_t>(n->kind));
    }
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
    case ExprKind::Pi: putBinderHead(out, static_cast<const PiExpr<Var, B>*>(n)->binder); break;
    case ExprKind::Builtin: putBuiltin(out, static_cast<const BuiltinExpr<Var, B>*>(n)->builtin); break;
    case ExprKind::BoundVar: putVar(out, static_cast<const BoundVarExpr<Var, B>*>(n)->var); break;
    case ExprKind::FreeVar: putIdentifier(out, static_cast<const FreeVarExpr<Var, B>*>(n)->identifier); break;
    case ExprKind::Hole: putName(out, static_cast<const HoleExpr<Var, B>*>(n)->name); break;
    case ExprKind::Meta: out.putI64(static_cast<const MetaExpr<Var, B>*>(n)->meta.id); break;
    case ExprKind::Let: putBinderHead(out, static_cast<const LetExpr<Var, B>*>(n)->binder); break;
    case ExprKind::Lam: putBinderHead(out, static_cast<const LamExpr<Var, B>*>(n)->binder); break;
    }
  }
  // End marker: tells the reader the expression is complete.
  out.putU8(exprEndTag);
}

// `remembered` holds the remembered nodes read so far of what was written
// together, by number.
template <class Var, class B>
Expr<Var, B> getExprSharing(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin,
                            std::vector<Expr<Var, B>>& remembered) {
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
    const std::uint8_t raw = in.getU8();
    if (raw == exprEndTag) break;
    if (raw == referenceTag) {
      const std::uint64_t k = in.getU64();
      if (k >= remembered.size()) in.fail("reference to expression " + std::to_string(k) + " before it is read");
      done.push_back(remembered[static_cast<std::size_t>(k)]);
      continue;
    }
    const bool remember = (raw & rememberedBit) != 0;
    const auto tag = static_cast<std::uint8_t>(raw & ~rememberedBit);
    if (tag > static_cast<std::uint8_t>(ExprKind::Lam)) in.fail("invalid expression tag " + std::to_string(raw));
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
    if (remember) remembered.push_back(done.back());
  }
  if (done.size() != 1) in.fail("expression ends with " + std::to_string(done.size()) + " parts instead of one");
  return std::move(done.back());
}

} // namespace detail

template <class Var, class B>
void BinaryFamily<Var, B>::putExprImpl(Prelude::Encoder& out, const Expr<Var, B>& e, PutFn<Var> putVar, PutFn<B> putBuiltin) {
  detail::SharedNodes<Var, B> shared{&e};
  detail::putExprSharing(out, e, putVar, putBuiltin, shared);
}

template <class Var, class B>
Expr<Var, B> BinaryFamily<Var, B>::getExprImpl(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin) {
  std::vector<Expr<Var, B>> remembered;
  return detail::getExprSharing(in, getVar, getBuiltin, remembered);
}

template <class Var, class B>
void BinaryFamily<Var, B>::putDeclImpl(Prelude::Encoder& out, const Decl<Var, B>& d, PutFn<Var> putVar, PutFn<B> putBuiltin) {
  using E = Expr<Var, B>;
  if (auto a = std::get_if<DefAbstract<E>>(&d)) {
    out.putU8(0);
    putProvenance(out, a->provenance);
    putIdentifier(out, a->identifier);
    putDefAbstractSort(out, a->sort);
    detail::SharedNodes<Var, B> shared{&a->type};
    detail::putExprSharing(out, a->type, putVar, putBuiltin, shared);
    return;
  }
  const auto& f = std::get<DefFunction<E>>(d);
  out.putU8(1);
  putProvenance(out, f.provenance);
  putIdentifier(out, f.identifier);
  out.putList(f.annotations, [](Prelude::Encoder& o, Annotation a) { putAnnotation(o, a); });
  detail::SharedNodes<Var, B> shared{&f.type, &f.body};
  detail::putExprSharing(out, f.type, putVar, putBuiltin, shared);
  detail::putExprSharing(out, f.body, putVar, putBuiltin, shared);
}

template <class Var, class B>
Decl<Var, B> BinaryFamily<Var, B>::getDeclImpl(Prelude::Decoder& in, GetFn<Var> getVar, GetFn<B> getBuiltin) {
  using E = Expr<Var, B>;
  std::uint8_t tag = in.getTag(2);
  Provenance p = getProvenance(in);
  Identifier ident = getIdentifier(in);
  std::vector<E> remembered;
  if (tag == 0) {
    DefAbstractSort sort = getDefAbstractSort(in);
    E type = detail::getExprSharing(in, getVar, getBuiltin, remembered);
    return DefAbstract<E>{std::move(p), std::move(ident), sort, std::move(type)};
  }
  std::vector<Annotation> anns = in.getList([](Prelude::Decoder& d) { return getAnnotation(d); });
  E type = detail::getExprSharing(in, getVar, getBuiltin, remembered);
  E body = detail::getExprSharing(in, getVar, getBuiltin, remembered);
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
