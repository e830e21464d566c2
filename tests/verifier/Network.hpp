// Reading an ONNX network into an exact Z3 encoding over the reals.
//
// Accepted: one graph input (float or double, every dimension a known size),
// one graph output, initializers (also when listed as graph inputs), and the
// operators MatMul, Gemm, Add, Sub, Relu, Flatten and Reshape. Every other
// operator is refused. Weights are read as the exact rationals their float32
// or float64 values denote; ReLU is encoded as an if-then-else.
#pragma once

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
  // Definitions of the ReLU variables.
  std::vector<z3::expr> constraints;
};

// Reads and encodes the network in the file; throws VerifierError.
NetworkEncoding encodeNetwork(z3::context& ctx, const std::string& path);

// Reads and encodes a network from the bytes of an ONNX model; throws
// VerifierError (the path only names the file in messages).
NetworkEncoding encodeNetworkBytes(z3::context& ctx, const std::string& bytes, const std::string& path);

}  // namespace TorvaneTest::Verifier
