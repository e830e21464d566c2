// Time and peak memory of eliminating N user variables from one query of M
// generated assertions (see bench/linear.sh, which runs one case per process
// so that each peak is the case's own).
//
//   bench_linear_elimination CASE N M
//
// CASE "chain": one equation per user variable (u0 = n0, u_i = u_{i-1} + n_j
// + c), the other M − N assertions inequalities over two user variables and a
// network variable; every user variable is solved by Gaussian elimination.
// CASE "fm": the same, but the last K = min(N, 6) user variables have no
// equation, so Fourier–Motzkin elimination removes them from the inequalities.
//
// Prints one line: case, N, M, assertions left, steps, seconds, peak KiB.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "Torvane/Backend/Queries/UserVariableElimination.hpp"

using namespace Torvane::Backend::Queries;
using LinearExpr::MixedAssertion;
using LinearExpr::MixedExpr;
using LinearExpr::Relation;
using Variable::MixedVariable;
using Variable::NetworkVariable;
using Variable::UserVariable;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s chain|fm N M\n", argv[0]);
    return 2;
  }
  const std::string kind = argv[1];
  const int n = std::atoi(argv[2]), m = std::atoi(argv[3]);
  const int networks = 16;
  const int unsolved = kind == "fm" ? std::min(n, 6) : 0;
  if (n < 1 || m < n || (kind != "chain" && kind != "fm")) {
    std::fprintf(stderr, "need N >= 1, M >= N and CASE chain or fm\n");
    return 2;
  }
  std::vector<UserVariable> users;
  std::vector<MixedVariable> u;
  for (int i = 0; i < n; ++i) {
    users.push_back(UserVariable{"u" + std::to_string(i), {}, "u" + std::to_string(i)});
    u.emplace_back(users.back());
  }
  std::vector<NetworkVariable> nets;
  std::vector<MixedVariable> x;
  for (int j = 0; j < networks; ++j) {
    nets.push_back(NetworkVariable{"f", 0, {}, Torvane::Prelude::InputOrOutput::Input, j});
    x.emplace_back(nets.back());
  }
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<MixedAssertion> query;
  for (int i = 0; i < n - unsolved; ++i) {
    MixedExpr e{{}, {{u[i], 1}, {x[i % networks], -1}}, {mpq_class(-pick(0, 9))}};
    if (i > 0) e.coefficients.insert_or_assign(u[i - 1], mpq_class(-1));
    query.push_back({Relation::Equal, std::move(e)});
  }
  for (int k = 0; static_cast<int>(query.size()) < m; ++k) {
    int a = pick(0, n - 1), b = pick(0, n - 1);
    if (unsolved > 0 && k % 2 == 0) a = n - 1 - (k / 2) % unsolved; // keep the unsolved ones bounded
    MixedExpr e{{}, {}, {mpq_class(-pick(1, 50))}};
    e.coefficients.insert_or_assign(u[a], mpq_class(pick(1, 3) * (k % 3 == 0 ? -1 : 1)));
    if (b != a) e.coefficients.insert_or_assign(u[b], mpq_class(pick(1, 3), 2));
    e.coefficients.insert_or_assign(x[pick(0, networks - 1)], mpq_class(-1));
    query.push_back({k % 4 == 0 ? Relation::LessThan : Relation::LessThanOrEqualTo, std::move(e)});
  }

  const Torvane::Compile::Error::DeclProvenance property{{Torvane::Syntax::Module::User, "p"}, {}};
  auto start = std::chrono::steady_clock::now();
  auto outcome = Torvane::Prelude::runSilentLogger([&](Torvane::Prelude::Logger& logger) {
    return UserVariableElimination::eliminateUserVariablesInQuery(logger, property, users, nets, query, {});
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::size_t left = 0, steps = 0;
  if (!outcome.isTrivial()) {
    left = outcome.payload().problem.assertions.size();
    steps = outcome.payload().steps.size();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s %d %d %zu %zu %.3f %ld\n", kind.c_str(), n, m, left, steps, seconds, usage.ru_maxrss);
  return 0;
}
