// The test verifier's time on a table of small random ReLU networks and
// queries, beside Z3 handed the same problem directly.
//
//   bench_test_verifier --verifier PATH [--timeout SECONDS]
//
// Each case is a dense ReLU network with weights and biases k/16 in [-1, 1]
// (the description format's "random SEED"), inputs in [-1, 1] and one or
// two random linear constraints over the outputs. The network is written as
// ONNX and the query as a Marabou query file; `torvane-test-verifier` is run
// on them as a process (so its time includes starting up, reading the model
// and printing a checked decimal answer). Beside it, the same network and
// constraints are written as an SMT-LIB file, each ReLU r = max(a, 0) as
// (ite (>= a 0) a 0), and handed to Z3 alone, in a process of this program
// (`--solve-smtlib FILE`), so that both times include starting a process
// and loading Z3 (about 0.2 s of the smallest cases). The two run one after
// the other, so the ratio compares them on the same machine under the same
// load.
//
// Prints a Markdown table on standard output; exits 1 when the two disagree
// on sat/unsat or a run fails.
#include "NetworkDescription.hpp"

#include <z3++.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using TorvaneTest::LayerKind;
using TorvaneTest::NetworkDescription;

struct Case {
  std::vector<int> sizes; // inputs, hidden layers..., outputs
  unsigned seed;
  int constraints;       // output constraints in the query
  bool equality = false; // the first one an equality
};

// The description of a dense ReLU network of these sizes.
std::string description(const Case& c) {
  std::ostringstream out;
  out << "input " << c.sizes.front() << "\n";
  for (std::size_t l = 0; l + 1 < c.sizes.size(); ++l) {
    out << "dense " << c.sizes[l] << " " << c.sizes[l + 1] << " random " << c.seed * 100 + 2 * l << " : random "
        << c.seed * 100 + 2 * l + 1 << "\n";
    if (l + 2 < c.sizes.size()) out << "relu\n";
  }
  return out.str();
}

// Exact for the k/16 and k/4 values used here.
std::string number(double v) {
  std::ostringstream out;
  out.precision(17);
  if (v < 0) out << '-';
  out << std::fixed << std::abs(v);
  return out.str();
}

// SMT-LIB has no negative literals.
std::string smtNumber(double v) {
  if (v >= 0) return number(v);
  std::string text = "(- ";
  text += number(-v);
  text += ")";
  return text;
}

enum class Relation { AtMost, AtLeast, Equal };

struct Line {
  std::vector<std::pair<int, int>> terms; // (coefficient, output index)
  Relation relation;
  double constant;
};

const char* symbol(Relation r) { return r == Relation::AtMost ? "<=" : r == Relation::AtLeast ? ">=" : "="; }

std::vector<Line> queryLines(const Case& c) {
  std::mt19937 rng(c.seed * 7919 + 17);
  std::uniform_int_distribution<int> coefficient(-3, 3), relation(0, 1), constant(-4, 8);
  std::vector<Line> lines;
  for (int k = 0; k < c.constraints; ++k) {
    Line line;
    for (int j = 0; j < c.sizes.back(); ++j)
      if (int a = coefficient(rng)) line.terms.emplace_back(a, j);
    if (line.terms.empty()) line.terms.emplace_back(1, 0);
    line.relation = k == 0 && c.equality ? Relation::Equal : relation(rng) == 1 ? Relation::AtMost : Relation::AtLeast;
    line.constant = constant(rng) / 4.0;
    lines.push_back(line);
  }
  return lines;
}

std::string marabouQuery(const Case& c, const std::vector<Line>& lines) {
  std::ostringstream out;
  for (int i = 0; i < c.sizes.front(); ++i) out << "x" << i << " >= -1.0\nx" << i << " <= 1.0\n";
  for (const auto& line : lines) {
    for (const auto& [a, j] : line.terms) out << (a > 0 ? "+" : "-") << std::abs(a) << ".0y" << j << " ";
    out << symbol(line.relation) << " " << number(line.constant) << "\n";
  }
  return out.str();
}

// The same problem in SMT-LIB, from the parsed description's weights.
std::string smtlib(const Case& c, const NetworkDescription& d, const std::vector<Line>& lines) {
  std::ostringstream out;
  std::vector<std::string> current;
  for (int i = 0; i < c.sizes.front(); ++i) {
    current.push_back(std::string("x").append(std::to_string(i)));
    out << "(declare-const " << current.back() << " Real)\n(assert (<= (- 1.0) " << current.back() << " 1.0))\n";
  }
  int fresh = 0;
  for (const auto& layer : d.layers) {
    std::vector<std::string> next;
    if (layer.kind == LayerKind::Dense) {
      for (std::int64_t j = 0; j < layer.out; ++j) {
        next.push_back(std::string("a").append(std::to_string(fresh++)));
        out << "(declare-const " << next.back() << " Real)\n(assert (= " << next.back() << " (+ "
            << smtNumber(layer.values[static_cast<std::size_t>(j)]);
        for (std::int64_t i = 0; i < layer.in; ++i)
          out << " (* " << smtNumber(layer.weights[static_cast<std::size_t>(i * layer.out + j)]) << " "
              << current[static_cast<std::size_t>(i)] << ")";
        out << ")))\n";
      }
    } else {
      for (const auto& a : current) {
        next.push_back(std::string("r").append(std::to_string(fresh++)));
        out << "(declare-const " << next.back() << " Real)\n(assert (= " << next.back() << " (ite (>= " << a
            << " 0.0) " << a << " 0.0)))\n";
      }
    }
    current = next;
  }
  for (const auto& line : lines) {
    out << "(assert (" << symbol(line.relation) << " (+ 0.0";
    for (const auto& [a, j] : line.terms)
      out << " (* " << smtNumber(a) << " " << current[static_cast<std::size_t>(j)] << ")";
    out << ") " << smtNumber(line.constant) << "))\n";
  }
  return out.str();
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Runs a program with its output in a file; the first line of it, or
// "timeout" when it ran longer than the limit (it is then killed).
std::string runProcess(std::vector<std::string> args, const std::string& output, double timeout, double& elapsed) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return "cannot start";
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (seconds(start) > timeout) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      elapsed = seconds(start);
      return "timeout";
    }
    usleep(1000);
  }
  elapsed = seconds(start);
  std::ifstream in(output);
  std::string first;
  std::getline(in, first);
  return first;
}

std::string shape(const std::vector<int>& sizes) {
  std::ostringstream out;
  for (std::size_t i = 0; i < sizes.size(); ++i) out << (i ? "-" : "") << sizes[i];
  return out.str();
}

} // namespace

// Z3 alone on an SMT-LIB file, as a process like the verifier: "sat",
// "unsat" or "unknown".
int solveSmtlib(const char* path) {
  z3::context ctx;
  z3::solver solver(ctx);
  solver.from_file(path);
  const z3::check_result r = solver.check();
  std::printf("%s\n", r == z3::sat ? "sat" : r == z3::unsat ? "unsat" : "unknown");
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--solve-smtlib") return solveSmtlib(argv[2]);
  std::string verifier;
  double timeout = 60;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--verifier" && i + 1 < argc) verifier = argv[++i];
    else if (a == "--timeout" && i + 1 < argc) timeout = std::atof(argv[++i]);
    else {
      std::cerr << "usage: bench_test_verifier --verifier PATH [--timeout SECONDS]\n";
      return 2;
    }
  }
  if (verifier.empty()) {
    std::cerr << "usage: bench_test_verifier --verifier PATH [--timeout SECONDS]\n";
    return 2;
  }
  verifier = std::filesystem::absolute(verifier).string();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                        ("torvane-bench-test-verifier-" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);

  // Sizes where Z3 alone answers within a second or so on this table; it
  // takes minutes on some networks of 5-16-16-4 already.
  std::vector<Case> cases;
  for (unsigned seed = 1; seed <= 4; ++seed) cases.push_back({{3, 4, 5, 2}, seed, 1 + static_cast<int>(seed % 2)});
  for (unsigned seed = 5; seed <= 8; ++seed) cases.push_back({{4, 8, 8, 2}, seed, 1 + static_cast<int>(seed % 2)});
  for (unsigned seed = 9; seed <= 12; ++seed) cases.push_back({{5, 10, 10, 3}, seed, 1 + static_cast<int>(seed % 2)});
  // An equality over the outputs: its solutions are rarely decimal.
  for (unsigned seed = 13; seed <= 20; ++seed) cases.push_back({{3, 4, 5, 2}, seed, 1, true});

  std::cout << "| network | output constraints | answer | test verifier s | Z3 alone s | ratio |\n"
            << "|---|---|---|--:|--:|--:|\n";
  int failures = 0;
  double totalVerifier = 0, totalZ3 = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const NetworkDescription d = TorvaneTest::parseNetworkDescription(description(c));
    const std::string network = (scratch / ("net" + std::to_string(k) + ".onnx")).string();
    const std::string query = (scratch / ("query" + std::to_string(k) + ".txt")).string();
    TorvaneTest::writeOnnxModel(d, network);
    const auto lines = queryLines(c);
    std::ofstream(query) << marabouQuery(c, lines);

    const std::string problem = (scratch / ("problem" + std::to_string(k) + ".smt2")).string();
    std::ofstream(problem) << smtlib(c, d, lines);

    double verifierSeconds = 0, z3Seconds = 0;
    const std::string answer =
        runProcess({verifier, network, query}, (scratch / "answer.txt").string(), timeout, verifierSeconds);
    const std::string expected =
        runProcess({self, "--solve-smtlib", problem}, (scratch / "z3.txt").string(), timeout, z3Seconds);

    if (answer != expected) {
      std::cerr << "case " << k << " (" << shape(c.sizes) << "): the test verifier answered '" << answer
                << "', Z3 alone '" << expected << "'\n";
      ++failures;
    }
    totalVerifier += verifierSeconds;
    totalZ3 += z3Seconds;
    std::printf("| %s | %d%s | %s | %.3f | %.3f | %.1f |\n", shape(c.sizes).c_str(), c.constraints,
                c.equality ? ", one =" : "", answer.c_str(),
                verifierSeconds, z3Seconds, verifierSeconds / std::max(z3Seconds, 1e-6));
  }
  std::printf("| total | | | %.3f | %.3f | %.1f |\n", totalVerifier, totalZ3, totalVerifier / std::max(totalZ3, 1e-6));
  std::filesystem::remove_all(scratch);
  return failures ? 1 : 0;
}
