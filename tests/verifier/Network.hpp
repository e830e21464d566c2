// Reading an ONNX network into an exact Z3 encoding over the reals.
//
// Accepted: one graph input (float or double, every dimension a known size),
// one graph output, initializers (also when listed as graph inputs), and the
// operators listed in README.md. Every other operator is refused. Weights are
// read as the exact rationals their float32 or float64 values denote; each
// ReLU is a fresh variable defined by `reluConstraints`.
#pragma once

#include <gmpxx.h>
#include <z3++.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TorvaneTest::Verifier {

struct NetworkEncoding {
  // One Z3 real constant per input element, named "x<i>", in row-major order.
  std::vector<z3::expr> inputs;
  // One expression per output element, in row-major order, over the inputs
  // and the ReLU variables.
  std::vector<z3::expr> outputs;
  // One fresh real variable per ReLU, with its argument (an expression over
  // the inputs and the earlier ReLU variables), in the order of the layers.
  struct Relu {
    z3::expr variable, argument;
  };
  std::vector<Relu> relus;
};

// The constraints that define the ReLU variables: for r = max(a, 0), the
// bounds r >= 0 and r >= a, which the solver's linear reasoning uses
// directly, and the case split r <= 0 or r <= a, which it decides.
std::vector<z3::expr> reluConstraints(const NetworkEncoding& net);

// The network's exact outputs at the given inputs, computed layer by layer
// from the encoding (no solver).
std::vector<mpq_class> evaluateNetwork(z3::context& ctx, const NetworkEncoding& net, const std::vector<mpq_class>& inputs);

// Reads and encodes the network in the file; throws VerifierError.
NetworkEncoding encodeNetwork(z3::context& ctx, const std::string& path);

// Reads and encodes a network from the bytes of an ONNX model; throws
// VerifierError (the path only names the file in messages).
NetworkEncoding encodeNetworkBytes(z3::context& ctx, const std::string& bytes, const std::string& path);

}  // namespace TorvaneTest::Verifier
