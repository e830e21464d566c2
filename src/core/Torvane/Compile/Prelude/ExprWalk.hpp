#pragma once
// Bottom-up rebuilds of expressions (through the rewrite engine of
// Syntax/Rewrite.hpp) and of values, with explicit work stacks, so that
// 100,000-deep nests (long list literals, deep lambda nests) never deepen the
// C++ stack. The rewrites of the printing and descoping steps (descoping,
// builtin conversion, display simplification, quoting) are policies over
// these two walks.
//
// Include only from the .tpp files that define such rewrites.
#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Prelude/NodeKey.hpp"
#include "Torvane/Syntax/Rewrite.hpp"

namespace Torvane::Compile::Prelude::ExprWalk {

using Expr::DeBruijn::Lv;
using Syntax::ExprKind;

// Rebuilds `root` (over Var and B) into an expression over Var2 and B2: the
// rewrite engine (`Syntax::Rewrite::rewrite`) with a policy that gives at
// least
//   Ctx under(const Ctx&, const Syntax::Binder<Var, B>&)
//   Expr<Var2, B2> builtin(const Expr<Var, B>& e, const Ctx&)
//   Expr<Var2, B2> boundVar(const Expr<Var, B>& e, const Ctx&)
//   Expr<Var2, B2> app(const Expr<Var, B>& e, Expr<Var2, B2> fun,
//                      std::vector<Syntax::Arg<Var2, B2>> args, const Ctx&)
// (any other hook of the engine may be added). Universe, FreeVar, Hole and
// Meta nodes are kept; binders keep every field but their type.
template <class Var2, class B2, class Var, class B, class Ctx, class Policy>
Syntax::Expr<Var2, B2> rebuildExpr(const Syntax::Expr<Var, B>& root, const Ctx& rootCtx, Policy& policy) {
  return Syntax::Rewrite::rewrite<Var2, B2>(root, rootCtx, policy);
}

// Turns a value into an expression over Var2 and B2, walking the value with
// an explicit work stack. `level` counts the function-type binders of the
// value crossed on the way down, from the caller's starting level.
//
// The policy supplies:
//   Syntax::Provenance provenance()        stamped on every node built here
//   Expr<Var2, B2> head(const Value<B>& v, Lv level)
//       the head expression of a VMeta, VFreeVar, VBoundVar or VBuiltin;
//   Expr<Var2, B2> lam(const VLamNode<B>& v, Syntax::Binder<Var2, B2> binder, Lv level)
//       a closure, given its binder with the type converted.
// Optionally, a policy may also give
//   std::optional<Expr<Var2, B2>> elide(const Value<B>& v)
//       called first at every value: a result stands for v, which is then
//       not walked (a walk that must stop early, e.g. within a budget).
//   static constexpr bool shareResults = true;
//       the result for a value depends only on the value and the level: a
//       value node held more than once (values built by evaluation share a
//       substituted value between its occurrences) is then converted once
//       per level and every occurrence gets the same expression node, so a
//       value that is a graph of linear size does not become a tree of
//       exponential size.
//   ConvertedTable<Var2, B2>& convertedTable()
//       with `shareResults`, a table of converted shared nodes of the
//       policy's own, read and added to by every walk with it: a policy
//       that converts a closure's environment with a walk of its own passes
//       the table on, so a value met in the environments of several
//       closures (each closure of a chain of lets holds the ones before it)
//       is converted once per level, not once per closure. The nodes must
//       outlive the table.
// A universe becomes `Universe`; a function type `Pi` over its converted
// binder and its body converted one level deeper; a head with a spine the
// application of the head to the converted arguments (each keeping its own
// provenance, visibility and relevance), the head alone for an empty spine.
// Over indices, a meta over a run of variables (`VMetaOverVars`) becomes
// `Expr::MetaOverVars` over the same variables, equal to that application
// written out but built in O(1).
// Converted shared nodes, by node and level.
template <class Var2, class B2>
using ConvertedTable = std::unordered_map<Torvane::Prelude::NodeKey<std::int64_t>, Syntax::Expr<Var2, B2>,
                                          Torvane::Prelude::NodeKey<std::int64_t>::Hash>;

template <class Var2, class B2, class B, class Policy>
Syntax::Expr<Var2, B2> valueToExpr(const Expr::Normalised::Value<B>& root, Lv rootLevel, Policy& policy) {
  using V = Expr::Normalised::Value<B>;
  using E2 = Syntax::Expr<Var2, B2>;
  using Expr::Normalised::ValueKind;
  enum class Op : std::uint8_t { Visit, Pi, Lam, Spine, Remember };
  struct Task {
    Op op;
    const V* value;  // points into `root`, which outlives the walk
    Lv level;
  };
  constexpr bool sharing = requires { requires Policy::shareResults; };
  // Converted shared nodes, by node and level: the policy's table, or one
  // of this walk's own. The nodes are held by `root` for the whole walk, so
  // their addresses are not reused.
  using Key = Torvane::Prelude::NodeKey<std::int64_t>;
  constexpr bool ownTable = !requires { { policy.convertedTable() } -> std::same_as<ConvertedTable<Var2, B2>&>; };
  std::conditional_t<ownTable, ConvertedTable<Var2, B2>, char> ownConverted{};
  ConvertedTable<Var2, B2>& converted = [&]() -> ConvertedTable<Var2, B2>& {
    if constexpr (ownTable) return ownConverted;
    else return policy.convertedTable();
  }();
  auto rebinder = [](const Expr::Normalised::VBinder<B>& b, E2 type) {
    return Syntax::Binder<Var2, B2>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
  };

  std::vector<Task> tasks;
  std::vector<E2> results;
  tasks.push_back(Task{Op::Visit, &root, rootLevel});
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    const V& v = *task.value;
    switch (task.op) {
    case Op::Visit:
      if constexpr (requires { policy.elide(v); }) {
        if (auto cut = policy.elide(v)) {
          results.push_back(std::move(*cut));
          break;
        }
      }
      if constexpr (sharing) {
        if (v.kind() != ValueKind::VUniverse && v.node()->useCount() > 1) {
          auto hit = converted.find(Key{v.node(), task.level.value});
          if (hit != converted.end()) {
            results.push_back(hit->second);
            break;
          }
          tasks.push_back(Task{Op::Remember, &v, task.level});
        }
      }
      switch (v.kind()) {
      case ValueKind::VUniverse: results.push_back(E2::Universe(policy.provenance(), v.asUniverse()->level)); break;
      case ValueKind::VLam:
        tasks.push_back(Task{Op::Lam, &v, task.level});
        tasks.push_back(Task{Op::Visit, &v.asLam()->binder.type, task.level});
        break;
      case ValueKind::VPi:
        tasks.push_back(Task{Op::Pi, &v, task.level});
        tasks.push_back(Task{Op::Visit, &v.asPi()->body, task.level.succ()});
        tasks.push_back(Task{Op::Visit, &v.asPi()->binder.type, task.level});
        break;
      default: {
        // A meta over a run of variables whose head stays a meta becomes
        // the expression form of the same run (`Expr::MetaOverVars`), in
        // O(1): its spine is not built.
        if constexpr (Syntax::detail::IndexVariable<Var2>) {
          if (const auto* meta = v.asMeta(); meta && meta->run()) {
            const auto* run = meta->run();
            const std::int64_t offset = task.level.value - run->start.value - run->count;
            E2 head = policy.head(v, task.level);
            if (offset >= 0 && head.asMeta()) {
              results.push_back(E2::MetaOverVars(policy.provenance(), head.asMeta()->meta, run->count, offset));
              break;
            }
          }
        }
        const auto& spine = *v.spine();
        if (spine.empty()) {
          results.push_back(policy.head(v, task.level));
          break;
        }
        tasks.push_back(Task{Op::Spine, &v, task.level});
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) tasks.push_back(Task{Op::Visit, &it->expr, task.level});
        break;
      }
      }
      break;

    case Op::Lam: {
      auto b = rebinder(v.asLam()->binder, std::move(results.back()));
      results.pop_back();
      results.push_back(policy.lam(*v.asLam(), std::move(b), task.level));
      break;
    }

    case Op::Pi: {
      const std::size_t base = results.size() - 2;
      auto b = rebinder(v.asPi()->binder, std::move(results[base]));
      E2 body = std::move(results[base + 1]);
      results.resize(base);
      results.push_back(E2::Pi(policy.provenance(), std::move(b), std::move(body)));
      break;
    }

    case Op::Spine: {
      const auto& spine = *v.spine();
      const std::size_t n = spine.size();
      const std::size_t base = results.size() - n;
      std::vector<Syntax::Arg<Var2, B2>> args;
      args.reserve(n);
      for (std::size_t k = 0; k < n; ++k) {
        const auto& a = spine[k];
        args.push_back(Syntax::Arg<Var2, B2>{a.provenance, a.visibility, a.relevance, std::move(results[base + k])});
      }
      results.resize(base);
      results.push_back(Syntax::normAppList(policy.provenance(), policy.head(v, task.level), std::move(args)));
      break;
    }

    case Op::Remember:
      if constexpr (sharing) converted.emplace(Key{v.node(), task.level.value}, results.back());
      break;
    }
  }
  return std::move(results.back());
}

} // namespace Torvane::Compile::Prelude::ExprWalk
