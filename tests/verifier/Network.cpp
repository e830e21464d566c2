#include "Network.hpp"

#include "Error.hpp"
#include "File.hpp"
#include "Rational.hpp"

#include <onnx/onnx_pb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

namespace TorvaneTest::Verifier {

namespace {

// Larger tensors are refused: this verifier is for tests and tiny networks.
constexpr std::int64_t maxElements = 10'000'000;
constexpr std::int64_t maxMultiplyAdds = 100'000'000;

using Shape = std::vector<std::int64_t>;

std::string showShape(const Shape& s) {
  std::string out = "[";
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += i ? "," : "";
    out += std::to_string(s[i]);
  }
  return out + "]";
}

// A value of the graph: constant (an initializer, or computed only from
// initializers) or an expression per element over the input.
struct Tensor {
  Shape shape;
  bool constant = true;
  std::vector<mpq_class> values;  // when constant
  std::vector<z3::expr> exprs;    // otherwise

  std::size_t size() const { return constant ? values.size() : exprs.size(); }
};

z3::expr exprAt(z3::context& ctx, const Tensor& t, std::size_t i) {
  return t.constant ? mkRealNumeral(ctx, t.values[i]) : t.exprs[i];
}

class Encoder {
 public:
  Encoder(z3::context& ctx, const std::string& path) : ctx_(ctx), path_(path) {}

  NetworkEncoding run(const onnx::ModelProto& model) {
    if (!model.has_graph()) fail("the model has no graph");
    const auto& g = model.graph();
    for (const auto& init : g.initializer()) env_[init.name()] = readInitializer(init);
    std::optional<std::string> inputName;
    for (const auto& in : g.input()) {
      // Older exporters list every initializer as a graph input as well.
      if (env_.count(in.name())) continue;
      if (inputName) fail("the network has more than one input ('" + *inputName + "', '" + in.name() + "')");
      inputName = in.name();
      env_[in.name()] = readInput(in);
    }
    if (!inputName) fail("the network has no input");
    for (const auto& node : g.node()) runNode(node);
    if (g.output_size() != 1) fail("the network must have exactly one output, it has " + std::to_string(g.output_size()));
    const auto& outName = g.output(0).name();
    auto it = env_.find(outName);
    if (it == env_.end()) fail("no node computes the output '" + outName + "'");
    NetworkEncoding enc;
    enc.inputs = inputs_;
    for (std::size_t i = 0; i < it->second.size(); ++i) enc.outputs.push_back(exprAt(ctx_, it->second, i));
    enc.relus = relus_;
    return enc;
  }

 private:
  z3::context& ctx_;
  std::string path_;
  std::map<std::string, Tensor> env_;
  std::vector<z3::expr> inputs_;
  std::vector<NetworkEncoding::Relu> relus_;

  [[noreturn]] void fail(const std::string& what) const { throw VerifierError(path_ + ": " + what); }

  std::int64_t elementCount(const Shape& s, const std::string& what) const {
    std::int64_t n = 1;
    for (auto d : s) {
      if (d < 0) fail(what + " has a negative dimension");
      if (d != 0 && n > maxElements / d) fail(what + " is too large for this verifier");
      n *= d;
    }
    if (n > maxElements) fail(what + " is too large for this verifier");
    return n;
  }

  Tensor readInitializer(const onnx::TensorProto& t) {
    const std::string what = "initializer '" + t.name() + "'";
    if (t.data_location() == onnx::TensorProto::EXTERNAL) fail(what + " is stored in an external file, which is not supported");
    Tensor out;
    out.shape.assign(t.dims().begin(), t.dims().end());
    auto n = static_cast<std::size_t>(elementCount(out.shape, what));
    const std::string& raw = t.raw_data();
    auto checkCount = [&](std::size_t have) {
      if (have != n) fail(what + " holds " + std::to_string(have) + " values for the shape " + showShape(out.shape));
    };
    auto addReal = [&](double v) {
      if (!std::isfinite(v)) fail(what + " holds a value that is not a finite number");
      out.values.push_back(rationalOfDouble(v));
    };
    out.values.reserve(n);
    switch (t.data_type()) {
      case onnx::TensorProto::FLOAT:
        if (t.has_raw_data()) {
          checkCount(raw.size() / 4);
          if (raw.size() % 4) fail(what + " has a truncated raw value");
          for (std::size_t i = 0; i < n; ++i) {
            float f;
            std::memcpy(&f, raw.data() + 4 * i, 4);  // little-endian, as the format stores it
            addReal(f);
          }
        } else {
          checkCount(static_cast<std::size_t>(t.float_data_size()));
          for (float f : t.float_data()) addReal(f);
        }
        break;
      case onnx::TensorProto::DOUBLE:
        if (t.has_raw_data()) {
          checkCount(raw.size() / 8);
          if (raw.size() % 8) fail(what + " has a truncated raw value");
          for (std::size_t i = 0; i < n; ++i) {
            double d;
            std::memcpy(&d, raw.data() + 8 * i, 8);
            addReal(d);
          }
        } else {
          checkCount(static_cast<std::size_t>(t.double_data_size()));
          for (double d : t.double_data()) addReal(d);
        }
        break;
      case onnx::TensorProto::INT64:
        if (t.has_raw_data()) {
          checkCount(raw.size() / 8);
          if (raw.size() % 8) fail(what + " has a truncated raw value");
          for (std::size_t i = 0; i < n; ++i) {
            std::int64_t v;
            std::memcpy(&v, raw.data() + 8 * i, 8);
            out.values.emplace_back(mpz_class(std::to_string(v), 10));
          }
        } else {
          checkCount(static_cast<std::size_t>(t.int64_data_size()));
          for (auto v : t.int64_data()) out.values.emplace_back(mpz_class(std::to_string(v), 10));
        }
        break;
      default:
        fail(what + " has element type " + std::to_string(t.data_type()) + "; only float, double and int64 are supported");
    }
    return out;
  }

  Tensor readInput(const onnx::ValueInfoProto& in) {
    const std::string what = "input '" + in.name() + "'";
    if (!in.type().has_tensor_type()) fail(what + " is not a tensor");
    const auto& tt = in.type().tensor_type();
    if (tt.elem_type() != onnx::TensorProto::FLOAT && tt.elem_type() != onnx::TensorProto::DOUBLE)
      fail(what + " must hold float or double values");
    if (!tt.has_shape()) fail(what + " has no shape");
    Tensor t;
    t.constant = false;
    for (int i = 0; i < tt.shape().dim_size(); ++i) {
      const auto& d = tt.shape().dim(i);
      if (!d.has_dim_value() || d.dim_value() < 1)
        fail(what + ": dimension " + std::to_string(i) + " has no fixed positive size");
      t.shape.push_back(d.dim_value());
    }
    auto n = static_cast<std::size_t>(elementCount(t.shape, what));
    for (std::size_t i = 0; i < n; ++i) {
      auto x = ctx_.real_const((std::string("x").append(std::to_string(i))).c_str());
      inputs_.push_back(x);
      t.exprs.push_back(x);
    }
    return t;
  }

  const Tensor& operand(const onnx::NodeProto& node, int i) {
    if (i >= node.input_size() || node.input(i).empty())
      fail(node.op_type() + " node '" + node.name() + "' lacks its input " + std::to_string(i + 1));
    auto it = env_.find(node.input(i));
    if (it == env_.end())
      fail(node.op_type() + " node '" + node.name() + "' reads '" + node.input(i) + "', which no earlier node computes");
    return it->second;
  }

  const onnx::AttributeProto* attribute(const onnx::NodeProto& node, const char* name) {
    for (const auto& a : node.attribute())
      if (a.name() == name) return &a;
    return nullptr;
  }

  std::int64_t intAttribute(const onnx::NodeProto& node, const char* name, std::int64_t def) {
    auto* a = attribute(node, name);
    return a ? a->i() : def;
  }

  mpq_class realAttribute(const onnx::NodeProto& node, const char* name, double def) {
    auto* a = attribute(node, name);
    double v = a ? static_cast<double>(a->f()) : def;
    if (!std::isfinite(v)) fail(node.op_type() + " node '" + node.name() + "': attribute " + name + " is not finite");
    return rationalOfDouble(v);
  }

  static constexpr const char* supported =
      "MatMul, Gemm, Add, Sub, Mul, Div, Neg, Relu, Flatten, Reshape, Squeeze, Unsqueeze, Transpose, Concat, Gather, "
      "Shape, Cast, Constant, Identity, Dropout";

  void runNode(const onnx::NodeProto& node) {
    const auto& op = node.op_type();
    if (!node.domain().empty() && node.domain() != "ai.onnx")
      fail("operator " + node.domain() + "." + op + " is not supported (supported: " + supported + ")");
    Tensor out;
    if (op == "MatMul")
      out = matMul(node, operand(node, 0), operand(node, 1));
    else if (op == "Gemm")
      out = gemm(node);
    else if (op == "Add" || op == "Sub")
      out = addSub(node, operand(node, 0), operand(node, 1), op == "Sub" ? -1 : 1);
    else if (op == "Mul" || op == "Div")
      out = mulDiv(node, operand(node, 0), operand(node, 1), op == "Div");
    else if (op == "Neg")
      out = scale(operand(node, 0), -1);
    else if (op == "Relu")
      out = relu(operand(node, 0));
    else if (op == "Flatten")
      out = flatten(node, operand(node, 0));
    else if (op == "Reshape")
      out = reshape(node, operand(node, 0), operand(node, 1));
    else if (op == "Squeeze" || op == "Unsqueeze")
      out = squeeze(node, operand(node, 0), op == "Unsqueeze");
    else if (op == "Transpose")
      out = transposeNode(node, operand(node, 0));
    else if (op == "Concat")
      out = concat(node);
    else if (op == "Gather")
      out = gather(node, operand(node, 0), operand(node, 1));
    else if (op == "Shape")
      out = shapeOf(node, operand(node, 0));
    else if (op == "Cast")
      out = cast(node, operand(node, 0));
    else if (op == "Constant")
      out = constantNode(node);
    else if (op == "Identity" || op == "Dropout")
      out = operand(node, 0);  // a Dropout is the identity when a network is run
    else
      fail("operator " + op + " (node '" + node.name() + "') is not supported (supported: " + supported + ")");
    if (node.output_size() < 1 || node.output(0).empty()) fail(op + " node '" + node.name() + "' has no output");
    env_[node.output(0)] = std::move(out);
  }

  // out[i][j] = sum_k a[i][k] * b[k][j] for a of shape [m,k] and b [k,n] given
  // as flat row-major data; one side must be constant.
  Tensor matMul2(const onnx::NodeProto& node, const Tensor& a, const Tensor& b, std::int64_t m, std::int64_t k, std::int64_t n) {
    if (!a.constant && !b.constant)
      fail(node.op_type() + " node '" + node.name() + "' multiplies two computed values; only linear layers are supported");
    Tensor out;
    elementCount({m, n}, node.op_type() + " node '" + node.name() + "' result");
    // Bounds the multiply-adds too, so a crafted pair of shapes cannot keep
    // the verifier busy for hours.
    if (k > 0 && m * n > maxMultiplyAdds / k)
      fail(node.op_type() + " node '" + node.name() + "' is too large for this verifier");
    if (a.constant && b.constant) {
      for (std::int64_t i = 0; i < m; ++i)
        for (std::int64_t j = 0; j < n; ++j) {
          mpq_class s = 0;
          for (std::int64_t r = 0; r < k; ++r) s += a.values[static_cast<std::size_t>(i * k + r)] * b.values[static_cast<std::size_t>(r * n + j)];
          out.values.push_back(s);
        }
      return out;
    }
    out.constant = false;
    for (std::int64_t i = 0; i < m; ++i)
      for (std::int64_t j = 0; j < n; ++j) {
        z3::expr_vector terms(ctx_);
        for (std::int64_t r = 0; r < k; ++r) {
          auto ai = static_cast<std::size_t>(i * k + r), bi = static_cast<std::size_t>(r * n + j);
          const mpq_class& c = a.constant ? a.values[ai] : b.values[bi];
          const z3::expr& e = a.constant ? b.exprs[bi] : a.exprs[ai];
          if (sgn(c) == 0) continue;
          terms.push_back(c == 1 ? e : mkRealNumeral(ctx_, c) * e);
        }
        out.exprs.push_back(terms.empty() ? ctx_.real_val(0) : terms.size() == 1 ? terms[0] : z3::sum(terms));
      }
    return out;
  }

  Tensor matMul(const onnx::NodeProto& node, const Tensor& a, const Tensor& b) {
    const std::string what = "MatMul node '" + node.name() + "'";
    if (a.shape.empty() || b.shape.empty()) fail(what + " has a scalar operand");
    Shape sa = a.shape, sb = b.shape;
    bool vecA = sa.size() == 1, vecB = sb.size() == 1;
    if (vecA) sa.insert(sa.begin(), 1);
    if (vecB) sb.push_back(1);
    // Leading (batch) dimensions must all be 1: a batch of one.
    Shape batch(std::max(sa.size(), sb.size()) - 2, 1);
    for (std::size_t i = 0; i + 2 < sa.size(); ++i)
      if (sa[i] != 1) fail(what + ": batch dimensions other than 1 are not supported " + showShape(a.shape));
    for (std::size_t i = 0; i + 2 < sb.size(); ++i)
      if (sb[i] != 1) fail(what + ": batch dimensions other than 1 are not supported " + showShape(b.shape));
    auto m = sa[sa.size() - 2], k = sa.back(), k2 = sb[sb.size() - 2], n = sb.back();
    if (k != k2) fail(what + ": shapes " + showShape(a.shape) + " and " + showShape(b.shape) + " do not fit");
    Tensor out = matMul2(node, a, b, m, k, n);
    out.shape = batch;
    if (!vecA) out.shape.push_back(m);
    if (!vecB) out.shape.push_back(n);
    return out;
  }

  static Tensor transpose(const Tensor& t) {
    Tensor out;
    out.constant = t.constant;
    auto r = t.shape[0], c = t.shape[1];
    out.shape = {c, r};
    for (std::int64_t j = 0; j < c; ++j)
      for (std::int64_t i = 0; i < r; ++i) {
        auto idx = static_cast<std::size_t>(i * c + j);
        if (t.constant)
          out.values.push_back(t.values[idx]);
        else
          out.exprs.push_back(t.exprs[idx]);
      }
    return out;
  }

  Tensor scale(const Tensor& t, const mpq_class& f) {
    if (f == 1) return t;
    Tensor out;
    out.shape = t.shape;
    out.constant = t.constant;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t.constant)
        out.values.push_back(t.values[i] * f);
      else
        out.exprs.push_back(mkRealNumeral(ctx_, f) * t.exprs[i]);
    }
    return out;
  }

  Tensor gemm(const onnx::NodeProto& node) {
    const std::string what = "Gemm node '" + node.name() + "'";
    Tensor a = operand(node, 0), b = operand(node, 1);
    if (a.shape.size() != 2 || b.shape.size() != 2) fail(what + " needs two matrices");
    if (intAttribute(node, "transA", 0)) a = transpose(a);
    if (intAttribute(node, "transB", 0)) b = transpose(b);
    if (a.shape[1] != b.shape[0]) fail(what + ": shapes " + showShape(a.shape) + " and " + showShape(b.shape) + " do not fit");
    Tensor out = matMul2(node, a, b, a.shape[0], a.shape[1], b.shape[1]);
    out.shape = {a.shape[0], b.shape[1]};
    out = scale(out, realAttribute(node, "alpha", 1.0));
    if (node.input_size() > 2 && !node.input(2).empty()) {
      Tensor c = scale(operand(node, 2), realAttribute(node, "beta", 1.0));
      out = addSub(node, out, c, 1);
      if (out.shape != Shape{a.shape[0], b.shape[1]}) fail(what + ": the bias does not broadcast to the result");
    }
    return out;
  }

  // Elementwise f(a[i], b[i]) with the usual multidirectional broadcasting;
  // f receives the flat indices of both operands.
  template <class F>
  Tensor broadcast(const onnx::NodeProto& node, const Tensor& a, const Tensor& b, bool constant, F f) {
    const std::string what = node.op_type() + " node '" + node.name() + "'";
    auto rank = std::max(a.shape.size(), b.shape.size());
    Shape pa(rank - a.shape.size(), 1), pb(rank - b.shape.size(), 1);
    pa.insert(pa.end(), a.shape.begin(), a.shape.end());
    pb.insert(pb.end(), b.shape.begin(), b.shape.end());
    Shape so(rank);
    for (std::size_t i = 0; i < rank; ++i) {
      if (pa[i] != pb[i] && pa[i] != 1 && pb[i] != 1)
        fail(what + ": shapes " + showShape(a.shape) + " and " + showShape(b.shape) + " do not broadcast");
      so[i] = pa[i] == 1 ? pb[i] : pa[i];
    }
    auto n = elementCount(so, what + " result");
    Tensor out;
    out.shape = so;
    out.constant = constant;
    std::vector<std::int64_t> index(rank, 0);
    for (std::int64_t flat = 0; flat < n; ++flat) {
      std::size_t ia = 0, ib = 0;
      for (std::size_t d = 0; d < rank; ++d) {
        ia = ia * static_cast<std::size_t>(pa[d]) + static_cast<std::size_t>(pa[d] == 1 ? 0 : index[d]);
        ib = ib * static_cast<std::size_t>(pb[d]) + static_cast<std::size_t>(pb[d] == 1 ? 0 : index[d]);
      }
      f(out, ia, ib);
      for (std::size_t d = rank; d-- > 0;) {
        if (++index[d] < so[d]) break;
        index[d] = 0;
      }
    }
    return out;
  }

  // Elementwise a + sign * b.
  Tensor addSub(const onnx::NodeProto& node, const Tensor& a, const Tensor& b, int sign) {
    return broadcast(node, a, b, a.constant && b.constant, [&](Tensor& out, std::size_t ia, std::size_t ib) {
      if (out.constant) {
        out.values.push_back(sign > 0 ? mpq_class(a.values[ia] + b.values[ib]) : mpq_class(a.values[ia] - b.values[ib]));
      } else if (b.constant && sgn(b.values[ib]) == 0) {
        out.exprs.push_back(a.exprs[ia]);
      } else {
        auto ea = exprAt(ctx_, a, ia), eb = exprAt(ctx_, b, ib);
        out.exprs.push_back(sign > 0 ? ea + eb : ea - eb);
      }
    });
  }

  // Elementwise a * b or a / b, where one factor (the divisor, for a
  // division) is constant, so the network stays piecewise linear.
  Tensor mulDiv(const onnx::NodeProto& node, const Tensor& a, const Tensor& b, bool divide) {
    const std::string what = node.op_type() + " node '" + node.name() + "'";
    if (divide ? !b.constant : !a.constant && !b.constant)
      fail(what + (divide ? " divides by a computed value" : " multiplies two computed values") +
           "; only linear layers are supported");
    if (divide)
      for (const auto& v : b.values)
        if (sgn(v) == 0) fail(what + " divides by zero");
    return broadcast(node, a, b, a.constant && b.constant, [&](Tensor& out, std::size_t ia, std::size_t ib) {
      if (out.constant) {
        out.values.push_back(divide ? mpq_class(a.values[ia] / b.values[ib]) : mpq_class(a.values[ia] * b.values[ib]));
        return;
      }
      mpq_class c = b.constant ? (divide ? mpq_class(1 / b.values[ib]) : b.values[ib]) : a.values[ia];
      const z3::expr& e = b.constant ? a.exprs[ia] : b.exprs[ib];
      out.exprs.push_back(c == 1 ? e : mkRealNumeral(ctx_, c) * e);
    });
  }

  Tensor relu(const Tensor& t) {
    Tensor out;
    out.shape = t.shape;
    out.constant = t.constant;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t.constant) {
        out.values.push_back(sgn(t.values[i]) > 0 ? t.values[i] : mpq_class(0));
        continue;
      }
      // A fresh variable per ReLU keeps the expressions of later layers small.
      auto r = ctx_.real_const((std::string("relu").append(std::to_string(relus_.size()))).c_str());
      relus_.push_back({r, t.exprs[i]});
      out.exprs.push_back(r);
    }
    return out;
  }

  Tensor flatten(const onnx::NodeProto& node, const Tensor& t) {
    auto rank = static_cast<std::int64_t>(t.shape.size());
    auto axis = intAttribute(node, "axis", 1);
    if (axis < 0) axis += rank;
    if (axis < 0 || axis > rank) fail("Flatten node '" + node.name() + "': axis out of range for " + showShape(t.shape));
    std::int64_t outer = 1, inner = 1;
    for (std::int64_t i = 0; i < rank; ++i) (i < axis ? outer : inner) *= t.shape[static_cast<std::size_t>(i)];
    Tensor out = t;
    out.shape = {outer, inner};
    return out;
  }

  Tensor reshape(const onnx::NodeProto& node, const Tensor& t, const Tensor& shapeTensor) {
    const std::string what = "Reshape node '" + node.name() + "'";
    if (!shapeTensor.constant || shapeTensor.shape.size() != 1)
      fail(what + ": the target shape must be a constant list of integers");
    bool allowZero = intAttribute(node, "allowzero", 0) != 0;
    Shape target;
    std::int64_t known = 1;
    std::optional<std::size_t> infer;
    for (std::size_t i = 0; i < shapeTensor.values.size(); ++i) {
      const auto& v = shapeTensor.values[i];
      if (v.get_den() != 1 || !v.get_num().fits_slong_p()) fail(what + ": the target shape must hold integers");
      auto d = static_cast<std::int64_t>(v.get_num().get_si());
      if (d == 0 && !allowZero) {
        if (i >= t.shape.size()) fail(what + ": 0 refers past the rank of " + showShape(t.shape));
        d = t.shape[i];
      }
      if (d == -1) {
        if (infer) fail(what + ": more than one -1 in the target shape");
        infer = i;
        target.push_back(1);
        continue;
      }
      if (d < 1 || d > maxElements) fail(what + ": bad dimension " + std::to_string(d) + " in the target shape");
      if (known > maxElements / d) fail(what + ": the target shape is too large");
      known *= d;
      target.push_back(d);
    }
    auto total = static_cast<std::int64_t>(t.size());
    if (infer) {
      if (total % known) fail(what + ": cannot reshape " + showShape(t.shape) + " with a -1 here");
      target[*infer] = total / known;
    } else if (known != total) {
      fail(what + ": cannot reshape " + showShape(t.shape) + " into " + showShape(target));
    }
    Tensor out = t;
    out.shape = target;
    return out;
  }

  // The integers of a constant tensor (axes, indices, shapes).
  std::vector<std::int64_t> integers(const onnx::NodeProto& node, const Tensor& t, const char* what) {
    if (!t.constant) fail(node.op_type() + " node '" + node.name() + "': the " + what + " must be constant");
    std::vector<std::int64_t> out;
    for (const auto& v : t.values) {
      if (v.get_den() != 1 || !v.get_num().fits_slong_p())
        fail(node.op_type() + " node '" + node.name() + "': the " + what + " must hold integers");
      out.push_back(static_cast<std::int64_t>(v.get_num().get_si()));
    }
    return out;
  }

  std::vector<std::int64_t> intsAttribute(const onnx::NodeProto& node, const char* name) {
    auto* a = attribute(node, name);
    if (!a) return {};
    return {a->ints().begin(), a->ints().end()};
  }

  // An axis in [0, rank), negative axes counting from the end.
  std::int64_t axisIn(const onnx::NodeProto& node, std::int64_t axis, std::size_t rank) {
    auto r = static_cast<std::int64_t>(rank);
    if (axis < 0) axis += r;
    if (axis < 0 || axis >= r)
      fail(node.op_type() + " node '" + node.name() + "': axis out of range for rank " + std::to_string(rank));
    return axis;
  }

  // Squeeze and Unsqueeze change the shape only; their axes come from the
  // attribute (older operator sets) or the second input.
  Tensor squeeze(const onnx::NodeProto& node, const Tensor& t, bool unsqueeze) {
    auto axes = node.input_size() > 1 && !node.input(1).empty() ? integers(node, operand(node, 1), "axes")
                                                                : intsAttribute(node, "axes");
    Tensor out = t;
    if (unsqueeze) {
      auto rank = t.shape.size() + axes.size();
      std::vector<bool> inserted(rank, false);
      for (auto a : axes) {
        auto i = static_cast<std::size_t>(axisIn(node, a, rank));
        if (inserted[i]) fail("Unsqueeze node '" + node.name() + "': an axis is given twice");
        inserted[i] = true;
      }
      out.shape.clear();
      std::size_t next = 0;
      for (std::size_t i = 0; i < rank; ++i) out.shape.push_back(inserted[i] ? 1 : t.shape[next++]);
      return out;
    }
    std::vector<bool> removed(t.shape.size(), axes.empty());
    for (auto a : axes) removed[static_cast<std::size_t>(axisIn(node, a, t.shape.size()))] = true;
    out.shape.clear();
    for (std::size_t i = 0; i < t.shape.size(); ++i) {
      if (removed[i] && t.shape[i] == 1) continue;
      if (removed[i] && !axes.empty())
        fail("Squeeze node '" + node.name() + "': axis " + std::to_string(i) + " of " + showShape(t.shape) + " is not 1");
      out.shape.push_back(t.shape[i]);
    }
    return out;
  }

  // Moves element i of t (row-major) to the flat index its position has in
  // the permuted shape.
  Tensor transposeNode(const onnx::NodeProto& node, const Tensor& t) {
    auto rank = t.shape.size();
    auto perm = intsAttribute(node, "perm");
    if (perm.empty())
      for (std::size_t i = rank; i-- > 0;) perm.push_back(static_cast<std::int64_t>(i));
    if (perm.size() != rank) fail("Transpose node '" + node.name() + "': perm does not match " + showShape(t.shape));
    std::vector<bool> seen(rank, false);
    for (auto& p : perm) {
      p = axisIn(node, p, rank);
      if (seen[static_cast<std::size_t>(p)]) fail("Transpose node '" + node.name() + "': perm repeats an axis");
      seen[static_cast<std::size_t>(p)] = true;
    }
    Tensor out;
    out.constant = t.constant;
    for (auto p : perm) out.shape.push_back(t.shape[static_cast<std::size_t>(p)]);
    auto n = t.size();
    std::vector<std::int64_t> index(rank, 0);  // position in the output
    for (std::size_t flat = 0; flat < n; ++flat) {
      std::size_t src = 0;
      std::vector<std::int64_t> at(rank);
      for (std::size_t d = 0; d < rank; ++d) at[static_cast<std::size_t>(perm[d])] = index[d];
      for (std::size_t d = 0; d < rank; ++d) src = src * static_cast<std::size_t>(t.shape[d]) + static_cast<std::size_t>(at[d]);
      if (t.constant)
        out.values.push_back(t.values[src]);
      else
        out.exprs.push_back(t.exprs[src]);
      for (std::size_t d = rank; d-- > 0;) {
        if (++index[d] < out.shape[d]) break;
        index[d] = 0;
      }
    }
    return out;
  }

  Tensor concat(const onnx::NodeProto& node) {
    const std::string what = "Concat node '" + node.name() + "'";
    if (node.input_size() < 1) fail(what + " has no inputs");
    std::vector<const Tensor*> parts;
    for (int i = 0; i < node.input_size(); ++i) parts.push_back(&operand(node, i));
    const auto& first = *parts[0];
    if (first.shape.empty()) fail(what + " joins scalars");
    auto axis = static_cast<std::size_t>(axisIn(node, intAttribute(node, "axis", 0), first.shape.size()));
    Tensor out;
    out.shape = first.shape;
    out.shape[axis] = 0;
    out.constant = true;
    for (const auto* p : parts) {
      if (p->shape.size() != first.shape.size()) fail(what + ": inputs of different ranks");
      for (std::size_t d = 0; d < first.shape.size(); ++d)
        if (d != axis && p->shape[d] != first.shape[d])
          fail(what + ": shapes " + showShape(first.shape) + " and " + showShape(p->shape) + " do not fit");
      out.shape[axis] += p->shape[axis];
      out.constant = out.constant && p->constant;
    }
    elementCount(out.shape, what + " result");
    std::int64_t outer = 1;
    for (std::size_t d = 0; d < axis; ++d) outer *= first.shape[d];
    for (std::int64_t o = 0; o < outer; ++o)
      for (const auto* p : parts) {
        std::int64_t block = 1;
        for (std::size_t d = axis; d < p->shape.size(); ++d) block *= p->shape[d];
        for (std::int64_t i = 0; i < block; ++i) {
          auto src = static_cast<std::size_t>(o * block + i);
          if (out.constant)
            out.values.push_back(p->values[src]);
          else
            out.exprs.push_back(exprAt(ctx_, *p, src));
        }
      }
    return out;
  }

  // Gather with constant indices: picks slices along one axis.
  Tensor gather(const onnx::NodeProto& node, const Tensor& data, const Tensor& indices) {
    const std::string what = "Gather node '" + node.name() + "'";
    if (data.shape.empty()) fail(what + " gathers from a scalar");
    auto axis = static_cast<std::size_t>(axisIn(node, intAttribute(node, "axis", 0), data.shape.size()));
    auto picks = integers(node, indices, "indices");
    for (auto& i : picks) {
      if (i < 0) i += data.shape[axis];
      if (i < 0 || i >= data.shape[axis]) fail(what + ": index out of range for " + showShape(data.shape));
    }
    Tensor out;
    out.constant = data.constant;
    out.shape.assign(data.shape.begin(), data.shape.begin() + static_cast<std::ptrdiff_t>(axis));
    out.shape.insert(out.shape.end(), indices.shape.begin(), indices.shape.end());
    out.shape.insert(out.shape.end(), data.shape.begin() + static_cast<std::ptrdiff_t>(axis) + 1, data.shape.end());
    elementCount(out.shape, what + " result");
    std::int64_t outer = 1, inner = 1;
    for (std::size_t d = 0; d < axis; ++d) outer *= data.shape[d];
    for (std::size_t d = axis + 1; d < data.shape.size(); ++d) inner *= data.shape[d];
    for (std::int64_t o = 0; o < outer; ++o)
      for (auto i : picks)
        for (std::int64_t k = 0; k < inner; ++k) {
          auto src = static_cast<std::size_t>((o * data.shape[axis] + i) * inner + k);
          if (data.constant)
            out.values.push_back(data.values[src]);
          else
            out.exprs.push_back(data.exprs[src]);
        }
    return out;
  }

  Tensor shapeOf(const onnx::NodeProto& node, const Tensor& t) {
    auto rank = static_cast<std::int64_t>(t.shape.size());
    auto start = intAttribute(node, "start", 0), end = intAttribute(node, "end", rank);
    if (start < 0) start += rank;
    if (end < 0) end += rank;
    start = std::clamp<std::int64_t>(start, 0, rank);
    end = std::clamp<std::int64_t>(end, start, rank);
    Tensor out;
    out.shape = {end - start};
    for (auto i = start; i < end; ++i) out.values.emplace_back(static_cast<long>(t.shape[static_cast<std::size_t>(i)]));
    return out;
  }

  // A cast between the number types this verifier reads; a cast to an
  // integer type rounds constants towards zero, as the format does.
  Tensor cast(const onnx::NodeProto& node, const Tensor& t) {
    auto to = intAttribute(node, "to", onnx::TensorProto::FLOAT);
    if (to == onnx::TensorProto::FLOAT || to == onnx::TensorProto::DOUBLE) return t;
    if (to != onnx::TensorProto::INT64 && to != onnx::TensorProto::INT32)
      fail("Cast node '" + node.name() + "': casts to element type " + std::to_string(to) + " are not supported");
    if (!t.constant) fail("Cast node '" + node.name() + "': a computed value cast to an integer is not linear");
    Tensor out = t;
    for (auto& v : out.values) v = mpq_class(mpz_class(v.get_num() / v.get_den()));
    return out;
  }

  Tensor constantNode(const onnx::NodeProto& node) {
    auto* a = attribute(node, "value");
    if (!a || !a->has_t()) fail("Constant node '" + node.name() + "' has no tensor value");
    return readInitializer(a->t());
  }
};

}  // namespace

NetworkEncoding encodeNetworkBytes(z3::context& ctx, const std::string& bytes, const std::string& path) {
  onnx::ModelProto model;
  if (bytes.size() > static_cast<std::size_t>(INT_MAX) || !model.ParseFromString(bytes))
    throw VerifierError(path + ": not a readable ONNX model");
  return Encoder(ctx, path).run(model);
}

NetworkEncoding encodeNetwork(z3::context& ctx, const std::string& path) {
  return encodeNetworkBytes(ctx, readWholeFile(path, "network file"), path);
}

std::vector<z3::expr> reluConstraints(const NetworkEncoding& net) {
  std::vector<z3::expr> out;
  for (const auto& [r, a] : net.relus) {
    z3::context& ctx = r.ctx();
    out.push_back(r >= ctx.real_val(0));
    out.push_back(r >= a);
    out.push_back(r <= ctx.real_val(0) || r <= a);
  }
  return out;
}

std::vector<mpq_class> evaluateNetwork(z3::context& ctx, const NetworkEncoding& net, const std::vector<mpq_class>& inputs) {
  // Each argument mentions only the inputs and earlier ReLU variables, so
  // substituting the values known so far makes it a number.
  z3::expr_vector from(ctx), to(ctx);
  for (std::size_t i = 0; i < net.inputs.size(); ++i) {
    from.push_back(net.inputs[i]);
    to.push_back(mkRealNumeral(ctx, inputs.at(i)));
  }
  auto value = [&](const z3::expr& e) {
    z3::expr v = z3::expr(e).substitute(from, to).simplify();
    if (!v.is_numeral()) throw VerifierError("the network could not be evaluated at a point");
    return rationalOfNumeral(v);
  };
  for (const auto& [r, a] : net.relus) {
    mpq_class v = value(a);
    from.push_back(r);
    to.push_back(mkRealNumeral(ctx, sgn(v) > 0 ? v : mpq_class(0)));
  }
  std::vector<mpq_class> out;
  for (const auto& y : net.outputs) out.push_back(value(y));
  return out;
}

}  // namespace TorvaneTest::Verifier
