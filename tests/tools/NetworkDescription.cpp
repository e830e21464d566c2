/*
 * Turns a text description into a list of layers, and that list into an ONNX graph, in two passes.
 * `parseNetworkDescription` reads line by line and does not track tensor shapes. `Builder` then
 * walks the layers in order, following the name and shape of the current tensor, and rejects a
 * layer that does not fit. Faults in the text therefore carry a line number, while shape faults
 * carry the current shape. Weights stay IN x OUT in `Layer` and are transposed only for operators
 * that store them the other way round.
 */
#include "NetworkDescription.hpp"

#include <onnx/onnx_pb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace TorvaneTest {

namespace {

// Never returns, so `parseInt` and `parseReal` can call it from a catch block without setting a
// value afterwards.
[[noreturn]] void failAt(std::size_t line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// Reproducible values k/16 with k in [-16, 16]: exact in float32 and float64.
std::vector<double> randomValues(std::uint64_t seed, std::size_t count) {
  std::vector<double> out;
  out.reserve(count);
  // Unsigned arithmetic wraps modulo 2^64 by definition, so a seed gives the same list on every
  // platform.
  std::uint64_t state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // Uses the upper bits, because the low bits of this kind of generator repeat after short
    // periods. The remainder is 0 to 32, so a remainder of 20 gives k = 4 and the value 0.25.
    auto k = static_cast<std::int64_t>((state >> 33) % 33) - 16;
    out.push_back(static_cast<double>(k) / 16.0);
  }
  return out;
}

std::int64_t parseInt(const std::string& word, std::size_t line) {
  std::size_t used = 0;
  long long v = 0;
  try {
    // `stoll` throws both for a word without a number and for a number out of range; the two share
    // one message.
    v = std::stoll(word, &used);
  } catch (const std::exception&) {
    failAt(line, "expected an integer, found '" + word + "'");
  }
  // `stoll` stops at the first character it cannot use: "12x" gives 12 with `used` at 2, and the
  // word's size of 3 exposes the rest.
  if (used != word.size()) failAt(line, "expected an integer, found '" + word + "'");
  return v;
}

double parseReal(const std::string& word, std::size_t line) {
  std::size_t used = 0;
  double v = 0;
  try {
    v = std::stod(word, &used);
  } catch (const std::exception&) {
    failAt(line, "expected a number, found '" + word + "'");
  }
  // `stod` also accepts words such as "inf" and "nan", which must not become weights.
  if (used != word.size() || !std::isfinite(v)) failAt(line, "expected a number, found '" + word + "'");
  return v;
}

// Reads a value list of the given length: explicit numbers or "random SEED".
std::vector<double> parseValues(const std::vector<std::string>& words, std::size_t line,
                                std::size_t count, const char* what) {
  // "random" is not a number, so this form cannot be confused with an explicit list of two values.
  // The length comes from `count` alone, and a negative seed wraps to a large unsigned one.
  if (words.size() == 2 && words[0] == "random")
    return randomValues(static_cast<std::uint64_t>(parseInt(words[1], line)), count);
  if (words.size() != count)
    failAt(line, std::string("expected ") + std::to_string(count) + " " + what + ", found " +
                     std::to_string(words.size()));
  std::vector<double> out;
  for (const auto& w : words) out.push_back(parseReal(w, line));
  return out;
}

// Multiplies the half-open range [from, to). An empty range gives 1, which flatten needs for axis
// 0 and for an axis equal to the rank.
std::int64_t product(const std::vector<std::int64_t>& dims, std::size_t from, std::size_t to) {
  std::int64_t p = 1;
  for (std::size_t i = from; i < to; ++i) p *= dims[i];
  return p;
}

Layer layerOf(LayerKind kind) {
  Layer l;
  l.kind = kind;
  return l;
}

}  // namespace

NetworkDescription parseNetworkDescription(const std::string& text) {
  NetworkDescription d;
  std::istringstream in(text);
  std::string raw;
  std::size_t lineNo = 0;
  bool haveInput = false;
  while (std::getline(in, raw)) {
    // Counted before blank and comment lines are skipped, so that messages point at the right line
    // of the text.
    ++lineNo;
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
    std::istringstream ws(raw);
    std::vector<std::string> words;
    for (std::string w; ws >> w;) words.push_back(w);
    if (words.empty()) continue;
    const std::string key = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    // Captures by reference and so sees the present `haveInput`. Layer statements call it;
    // `dtype`, `opset` and `initializers-as-inputs` may stand anywhere, since they are only read
    // once the model is built.
    auto needInput = [&] {
      if (!haveInput) failAt(lineNo, "'" + key + "' before 'input'");
    };
    if (key == "dtype") {
      if (args.size() != 1 || (args[0] != "float32" && args[0] != "float64"))
        failAt(lineNo, "dtype is float32 or float64");
      d.float64 = args[0] == "float64";
    } else if (key == "initializers-as-inputs") {
      d.initializersAsInputs = true;
    } else if (key == "opset") {
      if (args.size() != 1) failAt(lineNo, "opset takes one number");
      d.opset = parseInt(args[0], lineNo);
    } else if (key == "input") {
      if (haveInput) failAt(lineNo, "a second 'input'");
      if (args.empty()) failAt(lineNo, "input needs at least one dimension");
      for (const auto& a : args) {
        auto v = parseInt(a, lineNo);
        if (v < 1 || v > 1000000) failAt(lineNo, "input dimensions are between 1 and 1000000");
        d.inputShape.push_back(v);
      }
      haveInput = true;
    } else if (key == "dense" || key == "dense-left" || key == "gemm") {
      needInput();
      Layer l = layerOf(key == "dense" ? LayerKind::Dense : key == "gemm" ? LayerKind::Gemm : LayerKind::DenseLeft);
      if (args.size() < 2) failAt(lineNo, key + " IN OUT WEIGHTS : BIASES");
      l.in = parseInt(args[0], lineNo);
      l.out = parseInt(args[1], lineNo);
      if (l.in < 1 || l.out < 1 || l.in * l.out > 10000000) failAt(lineNo, "bad layer size");
      // Words before the lone ":" are weights and those after it are biases. The colon needs white
      // space around it, because "1:0" would be one word and is refused. In "dense 2 1 1 -1 : 0"
      // the weights are [1, -1] and the biases [0].
      std::vector<std::string> w, b;
      bool afterColon = false;
      for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == ":") {
          if (afterColon) failAt(lineNo, "more than one ':'");
          afterColon = true;
        } else {
          (afterColon ? b : w).push_back(args[i]);
        }
      }
      if (!afterColon) failAt(lineNo, key + " IN OUT WEIGHTS : BIASES (missing ':')");
      l.weights = parseValues(w, lineNo, static_cast<std::size_t>(l.in * l.out), "weights");
      l.values = parseValues(b, lineNo, static_cast<std::size_t>(l.out), "biases");
      d.layers.push_back(std::move(l));
    } else if (key == "add" || key == "sub") {
      needInput();
      Layer l = layerOf(key == "add" ? LayerKind::Add : LayerKind::Sub);
      if (args.empty()) failAt(lineNo, key + " needs values");
      // These statements declare no length, so "random SEED" would quietly make two values: the
      // count passed below is just the number of words.
      if (args.size() == 2 && args[0] == "random") failAt(lineNo, key + " takes explicit values");
      // The length check inside cannot fail here; `Builder::layer` compares the number of values
      // with the last axis.
      l.values = parseValues(args, lineNo, args.size(), "values");
      d.layers.push_back(std::move(l));
    } else if (key == "relu") {
      needInput();
      if (!args.empty()) failAt(lineNo, "relu takes no arguments");
      d.layers.push_back(layerOf(LayerKind::Relu));
    } else if (key == "flatten") {
      needInput();
      Layer l = layerOf(LayerKind::Flatten);
      if (args.size() > 1) failAt(lineNo, "flatten takes at most an axis");
      l.dims.push_back(args.empty() ? 1 : parseInt(args[0], lineNo));
      d.layers.push_back(std::move(l));
    } else if (key == "reshape") {
      needInput();
      Layer l = layerOf(LayerKind::Reshape);
      if (args.empty()) failAt(lineNo, "reshape needs a shape");
      // What 0 and -1 stand for depends on the current shape, so the check of these numbers is
      // left to `Builder::layer`.
      for (const auto& a : args) l.dims.push_back(parseInt(a, lineNo));
      d.layers.push_back(std::move(l));
    } else if (key == "expand") {
      needInput();
      Layer l = layerOf(LayerKind::Expand);
      if (args.empty()) failAt(lineNo, "expand needs a shape");
      for (const auto& a : args) {
        auto v = parseInt(a, lineNo);
        if (v < 1 || v > 100000000) failAt(lineNo, "expand dimensions are between 1 and 100000000");
        l.dims.push_back(v);
      }
      d.layers.push_back(std::move(l));
    } else {
      failAt(lineNo, "unknown statement '" + key + "'");
    }
  }
  if (!haveInput) throw std::runtime_error("the description has no 'input' line");
  // `Builder::build` renames the output of the last node, so it needs at least one layer.
  if (d.layers.empty()) throw std::runtime_error("the description has no layers");
  return d;
}

// Keep in step with the branches of `presetDescription`: a name without a branch there yields an
// empty text.
std::vector<std::string> presetNames() { return {"tiny", "controller", "image"}; }

std::string presetDescription(const std::string& name) {
  if (name == "tiny")
    // y = relu(x0 + x1) - relu(x0 - x1) on two inputs: one output.
    return "input 2\n"
           "dense 2 2 1 1 1 -1 : 0 0\n"
           "relu\n"
           "dense 2 1 1 -1 : 0\n";
  if (name == "controller")
    // Five sensor inputs, five advisory scores, in the shape of a small
    // collision-avoidance controller.
    return "input 1 5\n"
           "gemm 5 10 random 1 : random 2\n"
           "relu\n"
           "gemm 10 10 random 3 : random 4\n"
           "relu\n"
           "gemm 10 5 random 5 : random 6\n";
  if (name == "image")
    // A 28 x 28 grey-scale image classified into ten classes.
    return "input 1 28 28\n"
           "flatten\n"
           "dense 784 16 random 7 : random 8\n"
           "relu\n"
           "dense 16 10 random 9 : random 10\n";
  return "";
}

namespace {

// Appends one graph to a model, for a single call of `build`. Between layers `current_` names the
// tensor made last and `shape_` is its shape, and each layer reads both and leaves them updated.
// `counter_` is shared by nodes and constants, which keeps their names distinct. The description
// and the model are held by reference and must outlive the builder.
class Builder {
 public:
  Builder(const NetworkDescription& d, onnx::ModelProto& m) : d_(d), m_(m), g_(*m.mutable_graph()) {}

  void build() {
    m_.set_ir_version(onnx::IR_VERSION);
    m_.set_producer_name("torvane-onnx-gen");
    m_.add_opset_import()->set_version(d_.opset);
    g_.set_name("network");
    shape_ = d_.inputShape;
    current_ = "input";
    addValueInfo(*g_.add_input(), "input", shape_);
    for (const auto& l : d_.layers) layer(l);
    // The last node writes the graph output.
    auto& last = *g_.mutable_node(g_.node_size() - 1);
    // No node reads the last result, so renaming it breaks no link. `shape_` already holds the
    // final shape.
    last.set_output(0, "output");
    addValueInfo(*g_.add_output(), "output", shape_);
    if (d_.initializersAsInputs)
      for (const auto& init : g_.initializer()) {
        // Adding inputs does not disturb the loop, which walks a different list. The type is
        // passed along because shape constants are INT64 whatever the element type of the network.
        std::vector<std::int64_t> dims(init.dims().begin(), init.dims().end());
        addValueInfo(*g_.add_input(), init.name(), dims, init.data_type());
      }
  }

 private:
  const NetworkDescription& d_;
  onnx::ModelProto& m_;
  onnx::GraphProto& g_;
  std::vector<std::int64_t> shape_;
  std::string current_;
  int counter_ = 0;

  int elemType() const {
    return d_.float64 ? onnx::TensorProto::DOUBLE : onnx::TensorProto::FLOAT;
  }

  void addValueInfo(onnx::ValueInfoProto& v, const std::string& name,
                    const std::vector<std::int64_t>& shape, int type = -1) {
    v.set_name(name);
    auto* t = v.mutable_type()->mutable_tensor_type();
    t->set_elem_type(type < 0 ? elemType() : type);
    auto* s = t->mutable_shape();
    for (auto dim : shape) s->add_dim()->set_dim_value(dim);
  }

  std::string constant(const std::string& stem, const std::vector<std::int64_t>& dims,
                       const std::vector<double>& values) {
    // The first dense layer thus makes the weights "W0", the product "t1", the biases "B2" and the
    // sum "t3".
    auto name = stem + std::to_string(counter_++);
    auto& t = *g_.add_initializer();
    t.set_name(name);
    for (auto dim : dims) t.add_dims(dim);
    t.set_data_type(elemType());
    // The field filled must match the data type set above. For float32 the values are narrowed
    // here; the random ones, being k/16, lose nothing.
    for (double v : values) {
      if (d_.float64)
        t.add_double_data(v);
      else
        t.add_float_data(static_cast<float>(v));
    }
    return name;
  }

  // Makes the INT64 shape input of Reshape and Expand. Each value takes eight bytes, lowest first:
  // 784 is 0x310 and is stored as 10 03 followed by six zero bytes, while -1 becomes eight bytes
  // of FF.
  std::string intConstant(const std::vector<std::int64_t>& values) {
    auto name = std::string("shape").append(std::to_string(counter_++));
    auto& t = *g_.add_initializer();
    t.set_name(name);
    t.add_dims(static_cast<std::int64_t>(values.size()));
    t.set_data_type(onnx::TensorProto::INT64);
    // Written as raw little-endian bytes, as exporters usually do.
    std::string raw;
    for (auto v : values)
      for (int b = 0; b < 8; ++b) raw.push_back(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * b)) & 0xff));
    t.set_raw_data(raw);
    return name;
  }

  // Adds a node and makes its output the current tensor. Callers put `current_` in `inputs`, which
  // holds copies of the names, so the old name survives the assignment below.
  onnx::NodeProto& node(const std::string& op, const std::vector<std::string>& inputs) {
    auto& n = *g_.add_node();
    n.set_op_type(op);
    n.set_name(op + std::to_string(counter_));
    for (const auto& i : inputs) n.add_input(i);
    current_ = std::string("t").append(std::to_string(counter_++));
    n.add_output(current_);
    return n;
  }

  // Element (i, j) moves to (j, i): the 2 x 3 list [1, 2, 3, 4, 5, 6] becomes the 3 x 2 list [1,
  // 4, 2, 5, 3, 6].
  static std::vector<double> transpose(const std::vector<double>& w, std::int64_t rows, std::int64_t cols) {
    std::vector<double> t(w.size());
    for (std::int64_t i = 0; i < rows; ++i)
      for (std::int64_t j = 0; j < cols; ++j) t[j * rows + i] = w[i * cols + j];
    return t;
  }

  // The cases in `layer` make their checks before they change `shape_`, so the message shows the
  // shape the failing layer received.
  [[noreturn]] void fail(const std::string& what) const {
    std::string s = "[";
    for (std::size_t i = 0; i < shape_.size(); ++i) {
      s += i ? "," : "";
      s += std::to_string(shape_[i]);
    }
    throw std::runtime_error(what + " (current shape " + s + "])");
  }

  // Each case checks the layer against `shape_`, adds its constants and nodes, and keeps `shape_`
  // equal to the shape of the new result. A new operator must do the same, or later layers are
  // checked against a stale shape.
  void layer(const Layer& l) {
    switch (l.kind) {
      case LayerKind::Dense: {
        if (shape_.back() != l.in) fail("dense: the last axis is not " + std::to_string(l.in));
        auto w = constant("W", {l.in, l.out}, l.weights);
        node("MatMul", {current_, w});
        shape_.back() = l.out;
        auto b = constant("B", {l.out}, l.values);
        node("Add", {current_, b});
        break;
      }
      case LayerKind::DenseLeft: {
        // With the weights on the left, the input is a plain vector [IN] or a column [IN, 1].
        bool column = shape_.size() == 2 && shape_[1] == 1;
        if (!(shape_.size() == 1 || column) || shape_[0] != l.in)
          fail("dense-left needs a vector or a column of " + std::to_string(l.in));
        auto w = constant("W", {l.out, l.in}, transpose(l.weights, l.in, l.out));
        node("MatMul", {w, current_});
        shape_[0] = l.out;
        // A column needs biases of shape [OUT, 1]. Plain [OUT] would broadcast against [OUT, 1] to
        // an OUT x OUT matrix.
        std::vector<std::int64_t> bdims = column ? std::vector<std::int64_t>{l.out, 1} : std::vector<std::int64_t>{l.out};
        auto b = constant("B", bdims, l.values);
        node("Add", {current_, b});
        break;
      }
      case LayerKind::Gemm: {
        if (shape_.size() != 2 || shape_[1] != l.in)
          fail("gemm needs a matrix with " + std::to_string(l.in) + " columns");
        auto w = constant("W", {l.out, l.in}, transpose(l.weights, l.in, l.out));
        auto b = constant("B", {l.out}, l.values);
        auto& n = node("Gemm", {current_, w, b});
        auto* a = n.add_attribute();
        a->set_name("transB");
        a->set_type(onnx::AttributeProto::INT);
        // Tells Gemm to transpose the weights back, which undoes the `transpose` above, so the
        // layer computes the same function as the dense form.
        a->set_i(1);
        shape_[1] = l.out;
        break;
      }
      case LayerKind::Add:
      case LayerKind::Sub: {
        auto n = static_cast<std::int64_t>(l.values.size());
        // A single value broadcasts over the whole tensor, so the shape stays as it is in either
        // case.
        if (n != shape_.back() && n != 1) fail("add/sub: give one value or one per element of the last axis");
        auto c = constant("C", {n}, l.values);
        node(l.kind == LayerKind::Add ? "Add" : "Sub", {current_, c});
        break;
      }
      case LayerKind::Relu:
        node("Relu", {current_});
        break;
      case LayerKind::Flatten: {
        auto axis = l.dims[0];
        auto rank = static_cast<std::int64_t>(shape_.size());
        // A negative axis counts from the end: -1 at rank 3 becomes 2. The node still gets the
        // axis as written.
        if (axis < 0) axis += rank;
        if (axis < 0 || axis > rank) fail("flatten: axis out of range");
        auto& n = node("Flatten", {current_});
        // 1 is the operator's default axis, so the attribute is left out for it.
        if (!(l.dims[0] == 1)) {
          auto* a = n.add_attribute();
          a->set_name("axis");
          a->set_type(onnx::AttributeProto::INT);
          a->set_i(l.dims[0]);
        }
        auto ax = static_cast<std::size_t>(axis);
        // Both products are taken from the old shape before the assignment. [1, 28, 28] with axis
        // 1 becomes [1, 784].
        shape_ = {product(shape_, 0, ax), product(shape_, ax, shape_.size())};
        break;
      }
      case LayerKind::Reshape: {
        // Works out the resulting shape: 0 copies the dimension at the same place, and one -1
        // takes whatever is left. From [1, 28, 28] with "0 -1", `total` is 784 and `known` is 1,
        // so the result is [1, 784].
        auto total = product(shape_, 0, shape_.size());
        std::vector<std::int64_t> out;
        std::int64_t known = 1;
        int infer = -1;
        for (std::size_t i = 0; i < l.dims.size(); ++i) {
          auto v = l.dims[i];
          if (v == 0) {
            if (i >= shape_.size()) fail("reshape: 0 past the rank");
            v = shape_[i];
          }
          if (v == -1) {
            if (infer >= 0) fail("reshape: two -1");
            infer = static_cast<int>(i);
            out.push_back(-1);
            continue;
          }
          if (v < 1) fail("reshape: bad dimension");
          known *= v;
          out.push_back(v);
        }
        // `known` multiplies only dimensions of at least 1, so the division has no zero divisor.
        if (infer >= 0) {
          if (total % known) fail("reshape: sizes do not divide");
          out[static_cast<std::size_t>(infer)] = total / known;
        } else if (known != total) {
          fail("reshape: element count differs");
        }
        // The node gets the dimensions as written, with 0 and -1 intact; the resolved ones serve
        // only to track the shape.
        auto s = intConstant(l.dims);
        node("Reshape", {current_, s});
        shape_ = out;
        break;
      }
      case LayerKind::Expand: {
        // Broadcasting as numpy does: the shapes are aligned on the right.
        std::vector<std::int64_t> out(std::max(shape_.size(), l.dims.size()), 1);
        for (std::size_t i = 0; i < out.size(); ++i) {
          // Reads a dimension of a shape padded on the left with ones. [3, 1] against [2, 1, 4] is
          // read as [3, 1] behind a 1, which gives [2, 3, 4].
          auto from = [&](const std::vector<std::int64_t>& dims) {
            return i + dims.size() >= out.size() ? dims[i + dims.size() - out.size()] : std::int64_t{1};
          };
          const std::int64_t a = from(shape_), b = from(l.dims);
          if (a != b && a != 1 && b != 1) fail("expand: the shapes do not broadcast");
          out[i] = std::max(a, b);
        }
        node("Expand", {current_, intConstant(l.dims)});
        shape_ = out;
        break;
      }
    }
  }
};

}  // namespace

// Expects an empty model, since the builder adds to the lists already there.
void buildOnnxModel(const NetworkDescription& description, onnx::ModelProto& model) {
  Builder(description, model).build();
}

// The model is built and serialised before a file is opened, so a shape fault leaves the disk
// untouched.
void writeOnnxModel(const NetworkDescription& description, const std::string& path) {
  onnx::ModelProto model;
  buildOnnxModel(description, model);
  std::string bytes;
  if (!model.SerializeToString(&bytes)) throw std::runtime_error("cannot serialise the model");
  // Written beside the target and renamed into place, so a failed write never
  // leaves a truncated model under the requested name.
  const std::string temp = path + ".tmp";
  std::ofstream out(temp, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot open " + temp + " for writing");
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check after it also catches a write that fails only at that
  // point.
  out.close();
  if (!out) {
    std::remove(temp.c_str());
    throw std::runtime_error("cannot write " + temp);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    throw std::runtime_error("cannot rename " + temp + " to " + path);
  }
}

}  // namespace TorvaneTest
