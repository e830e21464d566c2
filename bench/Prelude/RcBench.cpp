// Rc<T> against std::shared_ptr<T>: build, copy (share) and drop a large
// tree shaped like a term: a binary node per level, a long list spine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Torvane/Prelude/Rc.hpp"

namespace {

using Torvane::Prelude::Rc;
using Torvane::Prelude::RcObject;

struct RcNode : RcObject {
  RcNode(std::int64_t v, Rc<const RcNode> l, Rc<const RcNode> r) : value(v), left(std::move(l)), right(std::move(r)) {}
  std::int64_t value;
  Rc<const RcNode> left;
  Rc<const RcNode> right;
};

struct SpNode {
  SpNode(std::int64_t v, std::shared_ptr<const SpNode> l, std::shared_ptr<const SpNode> r)
      : value(v), left(std::move(l)), right(std::move(r)) {}
  std::int64_t value;
  std::shared_ptr<const SpNode> left;
  std::shared_ptr<const SpNode> right;
};

// A balanced tree of 2^depth - 1 nodes.
Rc<const RcNode> buildRcTree(int depth, std::int64_t& counter) {
  if (depth == 0) return nullptr;
  auto l = buildRcTree(depth - 1, counter);
  auto r = buildRcTree(depth - 1, counter);
  return Rc<const RcNode>(new RcNode(counter++, std::move(l), std::move(r)));
}

std::shared_ptr<const SpNode> buildSpTree(int depth, std::int64_t& counter) {
  if (depth == 0) return nullptr;
  auto l = buildSpTree(depth - 1, counter);
  auto r = buildSpTree(depth - 1, counter);
  return std::make_shared<const SpNode>(counter++, std::move(l), std::move(r));
}

// Build a tree, copy every node reference once (as a traversal that shares
// sub-terms does), then drop everything.
void BM_RcTree(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::int64_t counter = 0;
    auto tree = buildRcTree(depth, counter);
    std::vector<Rc<const RcNode>> copies;
    copies.reserve(static_cast<std::size_t>(counter));
    std::vector<const RcNode*> work{tree.get()};
    while (!work.empty()) {
      const RcNode* n = work.back();
      work.pop_back();
      if (n->left) { copies.push_back(n->left); work.push_back(n->left.get()); }
      if (n->right) { copies.push_back(n->right); work.push_back(n->right.get()); }
    }
    benchmark::DoNotOptimize(copies.data());
  }
  state.SetItemsProcessed(state.iterations() * ((std::int64_t{1} << depth) - 1));
}

void BM_SharedPtrTree(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::int64_t counter = 0;
    auto tree = buildSpTree(depth, counter);
    std::vector<std::shared_ptr<const SpNode>> copies;
    copies.reserve(static_cast<std::size_t>(counter));
    std::vector<const SpNode*> work{tree.get()};
    while (!work.empty()) {
      const SpNode* n = work.back();
      work.pop_back();
      if (n->left) { copies.push_back(n->left); work.push_back(n->left.get()); }
      if (n->right) { copies.push_back(n->right); work.push_back(n->right.get()); }
    }
    benchmark::DoNotOptimize(copies.data());
  }
  state.SetItemsProcessed(state.iterations() * ((std::int64_t{1} << depth) - 1));
}

// A 100,000-long list spine (as a list literal becomes): built, copied at
// every cell, dropped. The shared_ptr version releases recursively and is
// kept short enough not to overflow the stack.
void BM_RcListSpine(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    Rc<const RcNode> list;
    std::vector<Rc<const RcNode>> copies;
    copies.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
      list = Rc<const RcNode>(new RcNode(i, nullptr, std::move(list)));
      copies.push_back(list);
    }
    benchmark::DoNotOptimize(copies.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_SharedPtrListSpine(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    std::shared_ptr<const SpNode> list;
    std::vector<std::shared_ptr<const SpNode>> copies;
    copies.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
      list = std::make_shared<const SpNode>(i, nullptr, std::move(list));
      copies.push_back(list);
    }
    copies.clear();  // drop the copies first, newest last, so the drop of `list` is the deep one
    benchmark::DoNotOptimize(copies.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_RcTree)->Arg(16)->Arg(20);
BENCHMARK(BM_SharedPtrTree)->Arg(16)->Arg(20);
BENCHMARK(BM_RcListSpine)->Arg(10000)->Arg(100000);
BENCHMARK(BM_SharedPtrListSpine)->Arg(10000);
