// Normalisation of large vector expressions, the shape datasets take once
// they are substituted into a specification: a vector literal of n
// rationals, evaluated and quoted back; the same vector mapped and folded;
// and a finite quantifier unfolded over `indices n`.
//
// Besides the time, each benchmark reports
//   peakRSS     the process's peak resident set size so far (bytes);
//   resultHeap  the heap held by the normal form of one run (bytes).
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include <gmpxx.h>

#include "Torvane/Compile/Normalise/Monad.hpp"
#include "Torvane/Compile/Normalise/NBE.hpp"
#include "Torvane/Compile/Normalise/Quote.hpp"
#include "Torvane/Prelude/Logging.hpp"

namespace {

using namespace Torvane::Syntax;
using Torvane::Expr::DeBruijn::Ix;
using Torvane::Expr::DeBruijn::Lv;
namespace NBE = Torvane::Compile::Normalise::NBE;
namespace Quote = Torvane::Compile::Normalise::Quote;
namespace Monad = Torvane::Compile::Normalise::Monad;

using B = Builtin;
using E = Expr<Ix, B>;
using A = Arg<Ix, B>;
using V = Torvane::Expr::Normalised::Value<B>;
using Env = Torvane::Expr::Normalised::Env<B>;

E bi(Builtin b) { return E::Builtin({}, std::move(b)); }
A ex(E e) { return A{{}, Visibility::Explicit(), Relevance::Relevant, std::move(e)}; }
E app(E f, std::vector<E> xs) {
  std::vector<A> args;
  for (E& x : xs) args.push_back(ex(std::move(x)));
  return E::App({}, std::move(f), std::move(args));
}
E lam(E type, E body) {
  return E::Lam({}, Binder<Ix, B>{{}, {BinderNamingForm::OnlyName("x"), true}, Visibility::Explicit(), Relevance::Relevant, std::move(type)},
                std::move(body));
}
E bv(std::int64_t i) { return E::BoundVar({}, Ix(i)); }

// A vector literal of n rationals k/7, with its inserted element type.
E ratVector(std::int64_t n) {
  std::vector<A> args{A{{}, Visibility::Implicit(true), Relevance::Relevant, bi(BuiltinType::Rat)}};
  args.reserve(static_cast<std::size_t>(n) + 1);
  for (std::int64_t k = 0; k < n; ++k) args.push_back(ex(bi(BuiltinConstructor::LRat(mpq_class(k, 7)))));
  return E::App({}, bi(BuiltinConstructor::LVec(n)), std::move(args));
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

void reportMemory(benchmark::State& state, std::size_t resultHeap) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peakRSS"] = benchmark::Counter(static_cast<double>(usage.ru_maxrss) * 1024.0);
  state.counters["resultHeap"] = benchmark::Counter(static_cast<double>(resultHeap));
}

// Evaluates e and quotes it back, under an empty substitution.
void runNormalisation(benchmark::State& state, const E& e) {
  Torvane::Prelude::SilentBackend backend;
  Torvane::Prelude::Logger logger(backend, Torvane::Prelude::NoDetail);
  std::size_t resultHeap = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    E normal = Monad::runEmptyNormT<B>(logger, [&](Monad::NormT<B>& norm) {
      return Quote::unnormalise<B>(Lv(0), NBE::eval<B>(norm, Env(), e));
    });
    resultHeap = heapInUse() - before;
    benchmark::DoNotOptimize(normal);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  reportMemory(state, resultHeap);
}

void BM_NormaliseVectorLiteral(benchmark::State& state) {
  runNormalisation(state, ratVector(state.range(0)));
}

// fold addRat 0 (map (\x -> x * 2) v)
void BM_NormaliseMapFold(benchmark::State& state) {
  const E twice = lam(bi(BuiltinType::Rat), app(bi(BuiltinFunction::Mul(MulDomain::MulRat)), {bv(0), bi(BuiltinConstructor::LRat(2))}));
  const E mapped = app(bi(BuiltinFunction::MapVector()), {twice, ratVector(state.range(0))});
  const E sum = app(bi(BuiltinFunction::Fold(FoldDomain::FoldVector)),
                    {bi(BuiltinFunction::Add(AddDomain::AddRat)), bi(BuiltinConstructor::LRat(0)), mapped});
  runNormalisation(state, sum);
}

// fold and True (map (\i -> i < n) (indices n)): an unfolded finite quantifier.
void BM_NormaliseIndicesQuantifier(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  const E pred = lam(bi(BuiltinType::Index),
                     app(bi(BuiltinFunction::Order(OrderDomain::OrderIndex, OrderOp::Lt)), {bv(0), bi(BuiltinConstructor::LIndex(n))}));
  const E mapped = app(bi(BuiltinFunction::MapVector()), {pred, app(bi(BuiltinFunction::Indices()), {bi(BuiltinConstructor::LNat(n))})});
  const E all = app(bi(BuiltinFunction::Fold(FoldDomain::FoldVector)), {bi(BuiltinFunction::And()), bi(BuiltinConstructor::LBool(true)), mapped});
  runNormalisation(state, all);
}

BENCHMARK(BM_NormaliseVectorLiteral)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormaliseMapFold)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormaliseIndicesQuantifier)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
