// A small text description of a dense ReLU network, and its translation to an
// ONNX model. Used by the generator executable and by the tests of the test
// verifier, so test networks and example networks come from one place.
//
// Description format: one statement per line, "#" starts a comment.
//
//   dtype float32|float64     element type of the input and the weights (default float32)
//   initializers-as-inputs    also list every initializer as a graph input
//   opset N                   operator set version (default 13)
//   input D1 D2 ...           shape of the input (required, first layer line)
//   dense IN OUT W... : B...  MatMul(x, W) then Add(b)
//   dense-left IN OUT W... : B...   MatMul(W, x) then Add(b) (weights on the left)
//   gemm IN OUT W... : B...   Gemm(x, W, b) with W stored transposed (transB = 1)
//   add V...                  Add a constant (one value per element of the last axis)
//   sub V...                  Sub a constant from the current value
//   relu                      Relu
//   flatten [AXIS]            Flatten (default axis 1)
//   reshape D1 D2 ...         Reshape to the given shape (0 and -1 as in ONNX)
//   expand D1 D2 ...          Expand (broadcast) to the given shape: a large
//                             output from a small file
//
// Weights W are always listed row-major as an IN x OUT matrix: the weight from
// input i to output j is the (i * OUT + j)-th value, whatever operator stores
// them, so the three dense forms compute the same function. Any value list may
// instead be "random SEED", which gives reproducible values k/16 in [-1, 1].
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace onnx {
class ModelProto;
}

namespace TorvaneTest {

enum class LayerKind { Dense, DenseLeft, Gemm, Add, Sub, Relu, Flatten, Reshape, Expand };

struct Layer {
  LayerKind kind = LayerKind::Relu;
  std::int64_t in = 0, out = 0;     // dense forms
  std::vector<double> weights;      // dense forms: IN x OUT, row-major
  std::vector<double> values;       // dense forms: biases; add/sub: the constant
  std::vector<std::int64_t> dims;   // reshape, expand: target shape; flatten: {axis}
};

struct NetworkDescription {
  bool float64 = false;
  bool initializersAsInputs = false;
  std::int64_t opset = 13;
  std::vector<std::int64_t> inputShape;
  std::vector<Layer> layers;
};

// Parses a description; throws std::runtime_error naming the line on a fault.
NetworkDescription parseNetworkDescription(const std::string& text);

// The description of a named preset, or an empty text for an unknown name.
std::string presetDescription(const std::string& name);
std::vector<std::string> presetNames();

// Builds the ONNX model; throws std::runtime_error when shapes do not fit.
void buildOnnxModel(const NetworkDescription& description, onnx::ModelProto& model);

// Builds the model and writes it to a file; throws std::runtime_error.
void writeOnnxModel(const NetworkDescription& description, const std::string& path);

}  // namespace TorvaneTest
