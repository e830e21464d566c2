#pragma once
// Definitions of the hashes declared in Hashing.hpp. Included only by the
// .cpp that instantiates the expression core for a builtin set.
#include <string>
#include <vector>

#include "Torvane/Expr/Hashing.hpp"

namespace Torvane::Expr::Hashing {

namespace detail {

constexpr std::uint64_t fnvPrime = 1099511628211ULL;
constexpr std::uint64_t mix(std::uint64_t h, std::uint64_t v) noexcept { return (h * fnvPrime) ^ v; }

// The walk: a stack of primitive steps, the next step on top.
template <class B>
class Hasher {
public:
  explicit Hasher(std::uint64_t salt) : h_(salt) {}

  std::uint64_t expr(const Expr<Ix, B>& e) {
    push(Op::Expr, 0, e.node());
    return run();
  }
  std::uint64_t value(const Value<B>& v) {
    push(Op::Value, 0, v.node());
    return run();
  }
  template <class E>
  std::uint64_t arg(const Syntax::GenericArg<E>& a) {
    argSteps(a);
    flush();
    return run();
  }
  template <class E>
  std::uint64_t binder(const Syntax::GenericBinder<E>& b) {
    binderSteps(b);
    flush();
    return run();
  }

private:
  using ExprNode = Syntax::ExprNode<Ix, B>;
  using ValueNode = Normalised::ValueNode<B>;

  enum class Op : std::uint8_t { Mix, Add, Text, Builtin, Expr, Value };
  struct Step {
    Op op;
    std::uint64_t n;
    const void* p;
  };

  // Steps of the current node, in order; flushed reversed onto the stack.
  void push(Op op, std::uint64_t n, const void* p) { fields_.push_back(Step{op, n, p}); }
  void flush() {
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) stack_.push_back(*it);
    fields_.clear();
  }

  void mixSteps(std::uint64_t n) { push(Op::Mix, n, nullptr); }
  void textSteps(const std::string& s) { push(Op::Text, 0, &s); }
  void visibilitySteps(const Syntax::Visibility& v) {
    push(Op::Add, static_cast<std::uint64_t>(v.kind()) + 1, nullptr);
  }
  void relevanceSteps(Syntax::Relevance r) {
    mixSteps(r == Syntax::Relevance::Relevant ? 0 : 1);
    mixSteps(0);
  }
  void identifierSteps(const Syntax::Identifier& i) {
    mixSteps(i.module == Syntax::Module::User ? 0 : 1);
    mixSteps(0);
    textSteps(i.name);
  }
  void subSteps(const Expr<Ix, B>& e) { push(Op::Expr, 0, e.node()); }
  void subSteps(const Value<B>& v) { push(Op::Value, 0, v.node()); }
  template <class E>
  void argSteps(const Syntax::GenericArg<E>& a) {
    visibilitySteps(a.visibility);
    relevanceSteps(a.relevance);
    subSteps(a.expr);
  }
  template <class E>
  void binderSteps(const Syntax::GenericBinder<E>& b) {
    mixSteps(b.displayForm.flag ? 1 : 0);
    visibilitySteps(b.visibility);
    relevanceSteps(b.relevance);
    subSteps(b.type);
  }
  void spineSteps(const Normalised::Spine<B>& spine) {
    for (const auto& a : spine) argSteps(a);
    mixSteps(spine.size());
  }

  void exprNode(const ExprNode* node) {
    using K = Syntax::ExprKind;
    h_ = mix(h_, static_cast<std::uint64_t>(node->kind));
    switch (node->kind) {
    case K::Universe:
      mixSteps(static_cast<std::uint64_t>(static_cast<const Syntax::UniverseExpr<Ix, B>*>(node)->level.level));
      break;
    case K::App: {
      auto app = &Syntax::appNode(node);
      subSteps(app->fun);
      for (const auto& a : app->args) argSteps(a);
      mixSteps(app->args.size() - 1);  // the count of the rest of the non-empty list
      break;
    }
    case K::Pi: {
      auto pi = static_cast<const Syntax::PiExpr<Ix, B>*>(node);
      binderSteps(pi->binder);
      subSteps(pi->body);
      break;
    }
    case K::Builtin: push(Op::Builtin, 0, &static_cast<const Syntax::BuiltinExpr<Ix, B>*>(node)->builtin); break;
    case K::BoundVar:
      mixSteps(static_cast<std::uint64_t>(static_cast<const Syntax::BoundVarExpr<Ix, B>*>(node)->var.unIx()));
      break;
    case K::FreeVar: identifierSteps(static_cast<const Syntax::FreeVarExpr<Ix, B>*>(node)->identifier); break;
    case K::Hole: textSteps(static_cast<const Syntax::HoleExpr<Ix, B>*>(node)->name); break;
    case K::Meta: mixSteps(static_cast<std::uint64_t>(static_cast<const Syntax::MetaExpr<Ix, B>*>(node)->meta.id)); break;
    case K::Let: {
      auto let = static_cast<const Syntax::LetExpr<Ix, B>*>(node);
      subSteps(let->bound);
      binderSteps(let->binder);
      subSteps(let->body);
      break;
    }
    case K::Lam: {
      auto lam = static_cast<const Syntax::LamExpr<Ix, B>*>(node);
      binderSteps(lam->binder);
      subSteps(lam->body);
      break;
    }
    }
    flush();
  }

  void valueNode(const ValueNode* node) {
    using K = Normalised::ValueKind;
    h_ = mix(h_, static_cast<std::uint64_t>(node->kind));
    switch (node->kind) {
    case K::VUniverse:
      mixSteps(static_cast<std::uint64_t>(static_cast<const Normalised::VUniverseNode<B>*>(node)->level.level));
      break;
    case K::VLam: {
      auto lam = static_cast<const Normalised::VLamNode<B>*>(node);
      binderSteps(lam->binder);
      lam->env.forEach([&](const Normalised::EnvEntry<B>& entry) {
        if (entry.name) {
          mixSteps(0x5555555555555555ULL);
          textSteps(*entry.name);
        } else {
          mixSteps(0);
        }
        subSteps(entry.value);
      });
      mixSteps(lam->env.size());
      subSteps(lam->body);
      break;
    }
    case K::VPi: {
      auto pi = static_cast<const Normalised::VPiNode<B>*>(node);
      binderSteps(pi->binder);
      subSteps(pi->body);
      break;
    }
    case K::VMeta: {
      auto m = static_cast<const Normalised::VMetaNode<B>*>(node);
      mixSteps(static_cast<std::uint64_t>(m->meta.id));
      spineSteps(m->spine());
      break;
    }
    case K::VFreeVar: {
      auto f = static_cast<const Normalised::VFreeVarNode<B>*>(node);
      identifierSteps(f->identifier);
      spineSteps(f->spine);
      break;
    }
    case K::VBoundVar: {
      auto v = static_cast<const Normalised::VBoundVarNode<B>*>(node);
      mixSteps(static_cast<std::uint64_t>(v->level.unLv()));
      spineSteps(v->spine);
      break;
    }
    case K::VBuiltin: {
      auto b = static_cast<const Normalised::VBuiltinNode<B>*>(node);
      push(Op::Builtin, 0, &b->builtin);
      spineSteps(b->spine);
      break;
    }
    }
    flush();
  }

  std::uint64_t run() {
    flush();
    while (!stack_.empty()) {
      const Step s = stack_.back();
      stack_.pop_back();
      switch (s.op) {
      case Op::Mix: h_ = mix(h_, s.n); break;
      case Op::Add: h_ += s.n; break;
      case Op::Text: {
        const auto& text = *static_cast<const std::string*>(s.p);
        h_ = mix(h_, text.size());
        for (unsigned char c : text) h_ = mix(h_, c);
        break;
      }
      case Op::Builtin: h_ = static_cast<std::uint64_t>(hashWithSalt(h_, *static_cast<const B*>(s.p))); break;
      case Op::Expr: exprNode(static_cast<const ExprNode*>(s.p)); break;
      case Op::Value: valueNode(static_cast<const ValueNode*>(s.p)); break;
      }
    }
    return h_;
  }

  std::uint64_t h_;
  std::vector<Step> stack_;
  std::vector<Step> fields_;
};

} // namespace detail

template <class B>
std::uint64_t HashingFamily<B>::hashWithSaltImpl(std::uint64_t salt, const Expr<Ix, B>& e) {
  return detail::Hasher<B>(salt).expr(e);
}
template <class B>
std::uint64_t HashingFamily<B>::hashWithSaltImpl(std::uint64_t salt, const Syntax::Arg<Ix, B>& a) {
  return detail::Hasher<B>(salt).arg(a);
}
template <class B>
std::uint64_t HashingFamily<B>::hashWithSaltImpl(std::uint64_t salt, const Syntax::Binder<Ix, B>& b) {
  return detail::Hasher<B>(salt).binder(b);
}
template <class B>
std::uint64_t HashingFamily<B>::hashWithSaltImpl(std::uint64_t salt, const Value<B>& v) {
  return detail::Hasher<B>(salt).value(v);
}
template <class B>
std::uint64_t HashingFamily<B>::hashWithSaltImpl(std::uint64_t salt, const VArg<B>& a) {
  return detail::Hasher<B>(salt).arg(a);
}
template <class B>
std::uint64_t HashingFamily<B>::hashWithSaltImpl(std::uint64_t salt, const VBinder<B>& b) {
  return detail::Hasher<B>(salt).binder(b);
}

} // namespace Torvane::Expr::Hashing

// Instantiates the hashes for one builtin set; use once, in one .cpp, at
// namespace scope.
#define TORVANE_INSTANTIATE_EXPR_HASHING(BUILTIN) template struct Torvane::Expr::Hashing::HashingFamily<BUILTIN>;

// The standard builtins' instances are compiled once, in Expr/BuiltinInterface.cpp;
// every other file that includes this one links against them instead of
// compiling the members it uses again.
extern template struct Torvane::Expr::Hashing::HashingFamily<Torvane::Syntax::Builtin>;
