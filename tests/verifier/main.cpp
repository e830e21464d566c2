// torvane-test-verifier NETWORK.onnx QUERY
//
// Decides one query in the Marabou property format against one ONNX network
// and answers as the product expects: "unsat", or "sat" with the input and
// output assignment. Exit status 0 when decided; 1 with a message on standard
// output otherwise (the product shows the standard output of a failed run).
//
// TORVANE_TEST_VERIFIER_MODE, or the suffix of a program name of the form
// "torvane-test-verifier-MODE", selects a misbehaviour for testing the
// product's failure paths; see README.md.
#include "Decide.hpp"
#include "Error.hpp"
#include "File.hpp"
#include "Network.hpp"

#include <google/protobuf/stubs/common.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace TorvaneTest::Verifier;

namespace {

const char* const programStem = "torvane-test-verifier";

std::string modeOf(const char* argv0) {
  if (const char* env = std::getenv("TORVANE_TEST_VERIFIER_MODE"); env && *env) return env;
  std::string name = argv0 ? argv0 : "";
  if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  std::string prefix = std::string(programStem) + "-";
  if (name.rfind(prefix, 0) == 0) return name.substr(prefix.size());
  return "";
}

void logCall(const std::string& network, const std::string& query) {
  const char* log = std::getenv("TORVANE_TEST_VERIFIER_CALL_LOG");
  if (!log || !*log) return;
  std::ofstream out(log, std::ios::app);
  out << network << " " << query << "\n";
}

// The whole answer is written at once, so a failure never leaves half of it.
void emit(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

int run(int argc, char** argv) {
  if (argc != 3) {
    emit(std::string("usage: ") + programStem + " NETWORK.onnx QUERY\n");
    return 1;
  }
  const std::string network = argv[1], query = argv[2];
  logCall(network, query);
  const std::string mode = modeOf(argv[0]);
  if (mode == "crash") {
    // Killed as the operating system kills a process that ran out of memory.
    std::raise(SIGKILL);
    return 1;
  }
  if (mode == "error") {
    emit("Error: the test verifier was asked to fail\n");
    return 2;
  }
  if (mode == "garbage") {
    emit("Welcome to the test verifier\n sat\nSAT\nresult: unknown\n");
    return 0;
  }
  if (mode == "silent") return 0;
  // Answers that the product's output parser must reject or survive.
  if (mode == "sat-only") {
    emit("sat\n");
    return 0;
  }
  if (mode == "bad-assignment") {
    emit("sat\nInput assignment:\n\tx0 == 1\n\nOutput:\n\ty0 = 0.0\n");
    return 0;
  }
  if (mode == "empty-assignment") {
    emit("sat\nInput assignment:\n\nOutput:\n");
    return 0;
  }
  if (mode == "huge-exponent" || mode == "wrong-point") {
    // A well-formed answer of the network's size that is no solution: the
    // first value with an enormous exponent, or every value 1000.
    z3::context ctx;
    NetworkEncoding net = encodeNetwork(ctx, network);
    const bool huge = mode == "huge-exponent";
    std::string out = "sat\nInput assignment:\n";
    for (std::size_t i = 0; i < net.inputs.size(); ++i)
      out += std::string("\tx").append(std::to_string(i)) + " = " +
             (huge ? (i == 0 ? "1e999999999999" : "0.0") : "1000.0") + "\n";
    out += "\nOutput:\n";
    for (std::size_t j = 0; j < net.outputs.size(); ++j)
      out += std::string("\ty").append(std::to_string(j)) + " = " + (huge ? "0.0" : "1000.0") + "\n";
    emit(out);
    return 0;
  }
  if (mode == "stderr-flood") {
    // Sixteen megabytes on standard error before the answer: a caller that
    // does not drain both pipes while waiting deadlocks here.
    std::string block(1 << 16, 'e');
    for (int i = 0; i < 256; ++i) std::fwrite(block.data(), 1, block.size(), stderr);
    std::fflush(stderr);
  } else if (!mode.empty()) {
    emit("Error: unknown TORVANE_TEST_VERIFIER_MODE '" + mode +
         "' (known: crash, error, garbage, silent, sat-only, bad-assignment, empty-assignment, "
         "huge-exponent, wrong-point, stderr-flood)\n");
    return 1;
  }
  emit(formatAnswer(decide(network, readWholeFile(query, "query file"))));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = run(argc, argv);
  } catch (const VerifierError& e) {
    emit(std::string("Error: ") + e.what() + "\n");
  } catch (const z3::exception& e) {
    emit(std::string("Error: Z3 failed: ") + e.msg() + "\n");
  } catch (const std::exception& e) {
    emit(std::string("Error: ") + e.what() + "\n");
  }
  google::protobuf::ShutdownProtobufLibrary();
  return status;
}
