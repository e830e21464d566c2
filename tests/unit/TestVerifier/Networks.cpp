// Deciding queries on generated and hand-made ONNX networks. Every sat answer
// is checked against an independent exact evaluation of the network's
// description: the printed inputs must give the printed outputs, and both
// must satisfy the query.
#include "Decide.hpp"
#include "Error.hpp"
#include "NetworkDescription.hpp"
#include "Query.hpp"
#include "Rational.hpp"

#include <onnx/onnx_pb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <fstream>
#include <unistd.h>

using namespace TorvaneTest;
using namespace TorvaneTest::Verifier;

namespace {

// Gives each test a temporary directory of its own, so models written under fixed file names
// cannot collide between tests or parallel runs.
class TestVerifierNetworks : public ::testing::Test {
 protected:
  std::string dir_;

  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable array
    // and not a pointer to a literal. A failed assertion here makes gtest skip the test body.
    char templ[] = "/tmp/torvane-test-verifier-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The same name gives the same path within a test. A test that wants a second network beside the
  // first passes another name, as the float64 case does with net64.onnx.
  std::string write(const NetworkDescription& d, const std::string& name = "net.onnx") {
    auto path = dir_ + "/" + name;
    writeOnnxModel(d, path);
    return path;
  }

  // Uses one fixed file name, so a second call in a test replaces the first model. The stream is
  // flushed and closed when the function returns, before the caller hands the path to decide.
  std::string writeModel(const onnx::ModelProto& m) {
    auto path = dir_ + "/hand.onnx";
    std::ofstream out(path, std::ios::binary);
    m.SerializeToOstream(&out);
    return path;
  }
};

// The network of a description evaluated exactly on a flat input, with the
// values each stored weight really holds (float32 rounding included).
std::vector<mpq_class> evaluate(const NetworkDescription& d, std::vector<mpq_class> x) {
  // Rounding goes through float first unless the description says float64, and widening back to
  // double loses nothing. So 0.1 becomes 0.100000001490116119384765625 in a float32 network, which
  // is the number the verifier has to reason about.
  auto stored = [&](double v) { return rationalOfDouble(d.float64 ? v : static_cast<double>(static_cast<float>(v))); };
  for (const auto& l : d.layers) {
    switch (l.kind) {
      case LayerKind::Dense:
      case LayerKind::DenseLeft:
      case LayerKind::Gemm: {
        std::vector<mpq_class> y;
        // The three dense kinds share one weight layout in the description: entry i * out + j
        // leads from input i to output j. With weights 1 -1 2 1 and biases -1 0, output 0 is x0 +
        // 2 x1 - 1 and output 1 is x1 - x0. The ONNX form differs between the kinds, but the
        // function computed does not.
        for (std::int64_t j = 0; j < l.out; ++j) {
          mpq_class s = stored(l.values[static_cast<std::size_t>(j)]);
          for (std::int64_t i = 0; i < l.in; ++i) s += stored(l.weights[static_cast<std::size_t>(i * l.out + j)]) * x[static_cast<std::size_t>(i)];
          y.push_back(s);
        }
        // Replaced only after the loop, because each output reads the whole old vector.
        x = y;
        break;
      }
      case LayerKind::Add:
      case LayerKind::Sub:
        for (std::size_t i = 0; i < x.size(); ++i) {
          // The index wraps round the stored values, so a single constant is applied to every
          // element and a full list is applied element by element.
          auto c = stored(l.values[i % l.values.size()]);
          // Both arms are converted to mpq_class because GMP's sum and difference are expression
          // objects of different types, which the conditional operator could not join.
          x[i] = l.kind == LayerKind::Add ? mpq_class(x[i] + c) : mpq_class(x[i] - c);
        }
        break;
      case LayerKind::Relu:
        for (auto& v : x)
          if (sgn(v) < 0) v = 0;
        break;
      // Values are kept as one flat list, so a change of shape leaves nothing to compute.
      case LayerKind::Flatten:
      case LayerKind::Reshape:
        break;
      case LayerKind::Expand:
        // The verifier reads no Expand node, so no network here has one.
        ADD_FAILURE() << "expand is not evaluated";
        break;
    }
  }
  return x;
}

// Compares exact rationals without a tolerance. A term takes its value from y when it is marked as
// an output and from x otherwise, and at() throws on an index the network does not have. A
// relation that is neither Eq nor Le is treated as greater-or-equal.
bool holds(const Constraint& c, const std::vector<mpq_class>& x, const std::vector<mpq_class>& y) {
  mpq_class s = 0;
  for (const auto& t : c.terms) s += t.coefficient * (t.output ? y : x).at(t.index);
  return c.relation == Relation::Eq ? s == c.constant : c.relation == Relation::Le ? s <= c.constant : s >= c.constant;
}

// Reads back the printed answer, as the product does, and checks it.
void expectGenuineModel(const NetworkDescription& d, const std::string& query, const Answer& a) {
  // Returns from this helper only, not from the calling test, but keeps the code below from
  // reading the values of an unsat answer.
  ASSERT_TRUE(a.sat);
  // An approximate answer carries rounded numbers, which need not meet the exact checks that
  // follow.
  EXPECT_FALSE(a.approximate);
  std::vector<mpq_class> x, y;
  // The values go through showValue and parseDecimal on purpose: a digit lost in printing then
  // makes the checks fail, although the stored rational might still be right.
  for (const auto& v : a.inputs) x.push_back(*parseDecimal(showValue(v)));
  for (const auto& v : a.outputs) y.push_back(*parseDecimal(showValue(v)));
  // Evaluates the printed inputs independently of the verifier and demands equality with the
  // printed outputs, in number as well as in value.
  EXPECT_EQ(evaluate(d, x), y) << formatAnswer(a);
  for (const auto& c : parseQuery(query)) EXPECT_TRUE(holds(c, x, y)) << "line " << c.line << "\n" << formatAnswer(a);
}

// y0 = relu(x0 - 1 + 2 x1) - relu(x1 - x0) + 0.5, written in every dense form
// and every published variant.
const char* const variants[] = {
    "input 2\ndense 2 2 1 -1 2 1 : -1 0\nrelu\ndense 2 1 1 -1 : 0.5\n",
    "input 1 2\ndense 2 2 1 -1 2 1 : -1 0\nrelu\ndense 2 1 1 -1 : 0.5\n",
    "input 1 2\ngemm 2 2 1 -1 2 1 : -1 0\nrelu\ngemm 2 1 1 -1 : 0.5\n",
    "input 2\ndense-left 2 2 1 -1 2 1 : -1 0\nrelu\ndense-left 2 1 1 -1 : 0.5\n",
    "input 2 1\ndense-left 2 2 1 -1 2 1 : -1 0\nrelu\ndense-left 2 1 1 -1 : 0.5\n",
    "dtype float64\ninput 1 1 2\ndense 2 2 1 -1 2 1 : -1 0\nrelu\ndense 2 1 1 -1 : 0.5\n",
    "initializers-as-inputs\ninput 1 2\ngemm 2 2 1 -1 2 1 : -1 0\nrelu\ngemm 2 1 1 -1 : 0.5\n",
    "input 1 2\nsub 0.5 0.5\ndense 2 2 1 -1 2 1 : 0.5 0\nrelu\ndense 2 1 1 -1 : 0.5\n",
    "input 1 1 2\nflatten\ndense 2 2 1 -1 2 1 : -1 0\nrelu\nreshape 2 1\nreshape -1\ndense 2 1 1 -1 : 0.5\n",
    "input 1 2\nflatten -1\ngemm 2 2 1 -1 2 1 : -1 0\nrelu\nreshape 0 -1\ngemm 2 1 1 -1 : 0.5\n",
};

}  // namespace

TEST_F(TestVerifierNetworks, EveryVariantDecidesSatWithAGenuineModelAndUnsat) {
  // On the box [0,1]^2 the output ranges over [-0.5, 2.5]; it reaches 2.5 only
  // at (1, 1).
  const std::string box = "x0 >= 0.0\nx0 <= 1.0\nx1 >= 0.0\nx1 <= 1.0\n";
  // The point (1, 0.875) just meets this query: relu(1 - 1 + 1.75) - relu(-0.125) + 0.5 is 2.25,
  // and x0 is not below x1. The last line relates two inputs, so the query is more than a set of
  // bounds on single variables.
  const std::string satQuery = box + "y0 >= 2.25\n+x0 -x1 >= 0.0";
  // Only one point satisfies this query, which is why its answer can be compared as full text
  // further down.
  const std::string corner = box + "y0 >= 2.5";
  // Lies one ten-millionth above the maximum of 2.5, so an answer reached with a loose tolerance
  // would wrongly be sat.
  const std::string unsatQuery = box + "y0 >= 2.5000001";
  // The expected results are shared because every text computes the same function. In the one with
  // sub 0.5 0.5 the first bias is 0.5 instead of -1 to make up for it: (x0 - 0.5) + 2 (x1 - 0.5) +
  // 0.5 equals x0 + 2 x1 - 1. In the second row the two shifts cancel.
  for (const char* text : variants) {
    SCOPED_TRACE(text);
    auto d = parseNetworkDescription(text);
    auto path = write(d);
    expectGenuineModel(d, satQuery, decide(path, satQuery));
    auto a = decide(path, corner);
    expectGenuineModel(d, corner, a);
    EXPECT_EQ(formatAnswer(a), "sat\nInput assignment:\n\tx0 = 1.0\n\tx1 = 1.0\n\nOutput:\n\ty0 = 2.5\n");
    EXPECT_FALSE(decide(path, unsatQuery).sat);
  }
}

TEST_F(TestVerifierNetworks, RandomWeightsGiveAGenuineModel) {
  auto d = parseNetworkDescription(
      "input 1 3\ngemm 3 4 random 1 : random 2\nrelu\ngemm 4 4 random 3 : random 4\nrelu\ngemm 4 2 random 5 : random 6\n");
  auto path = write(d);
  // Satisfiable by construction: the outputs at one point, shifted slightly.
  auto y = evaluate(d, {mpq_class(1, 2), mpq_class(-1, 4), 0});
  // The bound is y1 - y0 at the point (0.5, -0.25, 0), lowered by 0.001, and that point lies
  // inside the box, so at least one solution exists. The bound can be written as a finite decimal
  // because stored weights and point have powers of two as denominators and 1/1000 terminates too.
  std::string q = "x0 >= -1.0\nx0 <= 1.0\nx1 >= -1.0\nx1 <= 1.0\nx2 >= -1.0\nx2 <= 1.0\n+y1 -y0 >= " +
                  exactDecimal(y[1] - y[0] - mpq_class(1, 1000));
  expectGenuineModel(d, q, decide(path, q));
  // Holds as long as the random weights are small enough that y0 stays below 1000 over the box; a
  // change to how they are drawn could turn this into a sat query.
  EXPECT_FALSE(decide(path, q + "\ny0 >= 1000.0").sat);
}

TEST_F(TestVerifierNetworks, WeightsAreTheExactFloat32Values) {
  // y0 = 0.1f * x0, and 0.1f is slightly above one tenth.
  auto d = parseNetworkDescription("input 1\ndense 1 1 0.1 : 0\n");
  auto path = write(d);
  // The query's 0.1 is read as exactly one tenth, while the weight is larger by about 1.5e-9. So
  // >= holds and <= fails at x0 = 1, and neither side may be rounded to the other.
  EXPECT_TRUE(decide(path, "x0 = 1.0\ny0 >= 0.1").sat);
  EXPECT_FALSE(decide(path, "x0 = 1.0\ny0 <= 0.1").sat);
  // The query does not mention y0, yet the answer must still report it, with all digits of the
  // stored weight.
  auto a = decide(path, "x0 = 1.0");
  EXPECT_EQ(formatAnswer(a), "sat\nInput assignment:\n\tx0 = 1.0\n\nOutput:\n\ty0 = 0.100000001490116119384765625\n");
  // In float64 the weight is still not one tenth, but far closer.
  auto d64 = parseNetworkDescription("dtype float64\ninput 1\ndense 1 1 0.1 : 0\n");
  // The double nearest to 0.1 exceeds one tenth by about 5.6e-18, so even a tolerance of 1e-15
  // would give the wrong verdict here.
  EXPECT_FALSE(decide(write(d64, "net64.onnx"), "x0 = 1.0\ny0 <= 0.1").sat);
}

TEST_F(TestVerifierNetworks, NonDecimalVerticesAreMovedToNearbyDecimals) {
  auto d = parseNetworkDescription("input 2\ndense 2 1 1 3 : 0\n");
  auto path = write(d);
  // A region with room: some decimal point satisfies it.
  const std::string roomy = "+x0 +3.0x1 >= 1.0\n+x0 +3.0x1 <= 1.0000001\nx0 >= 0.0\nx0 <= 0.0000001\ny0 >= 1.0";
  // At x0 = 0 the lower edge meets x1 = 1/3, which has no finite decimal form. A nearby point
  // does: x0 = 0 and x1 = 0.33333334 give 1.00000002, inside the band from 1 to 1.0000001. The
  // answer must be such a point, since expectGenuineModel rejects approximate ones.
  expectGenuineModel(d, roomy, decide(path, roomy));
  // A single point with no decimal form: the answer is marked approximate and
  // printed to 40 places.
  auto a = decide(path, "x0 = 0.0\n+x0 +3.0x1 = 1.0");
  // expectGenuineModel does not fit this answer: three times the printed value falls short of 1,
  // so the equation would fail when checked exactly.
  ASSERT_TRUE(a.sat);
  EXPECT_TRUE(a.approximate);
  EXPECT_EQ(showValue(a.inputs[1]), "0.3333333333333333333333333333333333333333");
}

namespace {

// A hand-made model with only its float input "in" of the given shape.
onnx::ModelProto inputOnly(const std::vector<std::int64_t>& shape) {
  // Callers add nodes, initializers and the output themselves. The shape field is created inside
  // the loop over the dimensions, so an empty list would leave it unset instead of describing a
  // scalar.
  onnx::ModelProto m;
  m.set_ir_version(onnx::IR_VERSION);
  // From opset 13 on, Squeeze and Unsqueeze take their axes as an input and not as an attribute,
  // which the exporter test below depends on.
  m.add_opset_import()->set_version(13);
  auto* in = m.mutable_graph()->add_input();
  in->set_name("in");
  auto* t = in->mutable_type()->mutable_tensor_type();
  t->set_elem_type(onnx::TensorProto::FLOAT);
  for (auto dim : shape) t->mutable_shape()->add_dim()->set_dim_value(dim);
  return m;
}

// A hand-made model: input "in" of the given shape, one node, output "out".
onnx::ModelProto oneNode(const std::string& op, std::vector<std::int64_t> shape = {2}) {
  // The fixed names matter to the tests: "n" appears in the expected messages, and edits reach the
  // node as index 0. The output gets a name but no type, and "in" is already the node's first
  // input, so added operands come second.
  onnx::ModelProto m = inputOnly(shape);
  auto* g = m.mutable_graph();
  auto* n = g->add_node();
  n->set_op_type(op);
  n->set_name("n");
  n->add_input("in");
  n->add_output("out");
  g->add_output()->set_name("out");
  return m;
}

// Does not check that the values fill the shape; the refusal tests use this to build a broken
// initializer. Empty dims make a scalar.
void addFloats(onnx::GraphProto& g, const std::string& name, std::vector<std::int64_t> dims, std::vector<float> values) {
  auto* t = g.add_initializer();
  t->set_name(name);
  t->set_data_type(onnx::TensorProto::FLOAT);
  for (auto dim : dims) t->add_dims(dim);
  for (float v : values) t->add_float_data(v);
}

// Catches VerifierError only, so an exception of another type escapes and fails the test. A normal
// return gives a text that none of the expected messages equals.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const VerifierError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace

TEST_F(TestVerifierNetworks, GemmAttributesAndRawData) {
  // Gemm(x [1,2], W [2,2], C [1]) with transB, alpha 2 and beta 0.5; W held
  // as raw little-endian bytes.
  auto m = oneNode("Gemm", {1, 2});
  auto* g = m.mutable_graph();
  auto* n = g->mutable_node(0);
  n->add_input("W");
  n->add_input("C");
  // Both a float and an integer are passed, but only the one chosen by isFloat is stored, along
  // with the matching attribute type.
  auto attr = [&](const char* name, float f, std::int64_t i, bool isFloat) {
    auto* a = n->add_attribute();
    a->set_name(name);
    a->set_type(isFloat ? onnx::AttributeProto::FLOAT : onnx::AttributeProto::INT);
    if (isFloat) a->set_f(f); else a->set_i(i);
  };
  attr("alpha", 2.0f, 0, true);
  attr("beta", 0.5f, 0, true);
  attr("transB", 0, 1, false);
  auto* w = g->add_initializer();
  w->set_name("W");
  w->set_data_type(onnx::TensorProto::FLOAT);
  w->add_dims(2);
  w->add_dims(2);
  std::vector<float> wv{1.0f, 2.0f, 3.0f, 4.0f};  // rows are outputs: y0 = x0 + 2 x1, y1 = 3 x0 + 4 x1
  // The bytes are copied in the host's order, which agrees with ONNX's little-endian raw_data on a
  // little-endian machine.
  w->set_raw_data(std::string(reinterpret_cast<const char*>(wv.data()), wv.size() * sizeof(float)));
  addFloats(*g, "C", {1}, {4.0f});  // broadcast to both outputs
  auto path = writeModel(m);
  auto a = decide(path, "x0 = 1.0\nx1 = 0.5");
  // Worked through: the rows give 1 + 2 * 0.5 = 2 and 3 + 4 * 0.5 = 5; alpha doubles them to 4 and
  // 10, and beta * C adds 2 to each. Ignoring transB would give 7 and 10 instead.
  EXPECT_EQ(formatAnswer(a), "sat\nInput assignment:\n\tx0 = 1.0\n\tx1 = 0.5\n\nOutput:\n\ty0 = 6.0\n\ty1 = 12.0\n");
}

TEST_F(TestVerifierNetworks, WeightsOnTheLeftOfAMatMulWithBatchOfOne) {
  // MatMul(W [1,2,2], x [2]): leading batch dimension of size 1 on the weights.
  auto m = oneNode("MatMul");
  auto* g = m.mutable_graph();
  auto* n = g->mutable_node(0);
  // oneNode has already put "in" first; the list is emptied so that W becomes the left operand.
  n->clear_input();
  n->add_input("W");
  n->add_input("in");
  addFloats(*g, "W", {1, 2, 2}, {1.0f, -1.0f, 0.5f, 0.25f});
  auto a = decide(writeModel(m), "x0 = 2.0\nx1 = 4.0");
  // With the weights on the left their rows are the outputs: 2 - 4 = -2 and 0.5 * 2 + 0.25 * 4 =
  // 2.
  EXPECT_EQ(formatAnswer(a), "sat\nInput assignment:\n\tx0 = 2.0\n\tx1 = 4.0\n\nOutput:\n\ty0 = -2.0\n\ty1 = 2.0\n");
}

TEST_F(TestVerifierNetworks, ExportedShapeArithmeticAndConstantScaling) {
  // What exporters write around the dense layers: the batch flattened by
  // Shape, Gather, Unsqueeze, Concat and Reshape; inputs scaled by Mul, Div
  // and Neg; Transpose, Squeeze, Identity and Dropout that keep the values.
  onnx::ModelProto m = inputOnly({1, 1, 1, 2});
  auto* g = m.mutable_graph();
  auto ints = [&](const std::string& name, std::vector<std::int64_t> dims, std::vector<std::int64_t> values) {
    auto* c = g->add_initializer();
    c->set_name(name);
    c->set_data_type(onnx::TensorProto::INT64);
    for (auto d : dims) c->add_dims(d);
    for (auto v : values) c->add_int64_data(v);
  };
  // The node is named after its output, so the error message at the end can speak of 'quartered'.
  auto node = [&](const std::string& op, std::vector<std::string> inputs, const std::string& out) {
    auto* n = g->add_node();
    n->set_op_type(op);
    n->set_name(out);
    for (const auto& i : inputs) n->add_input(i);
    n->add_output(out);
    return n;
  };
  // Empty dims make the index a scalar, so Gather returns a scalar batch size and Unsqueeze turns
  // it into a list of one, ready for Concat.
  ints("zero", {}, {0});
  ints("axis0", {1}, {0});
  node("Shape", {"in"}, "shape");
  node("Gather", {"shape", "zero"}, "batch");
  node("Unsqueeze", {"batch", "axis0"}, "batch1");
  auto* minusOne = node("Constant", {}, "minusOne");
  auto* value = minusOne->add_attribute();
  value->set_name("value");
  value->set_type(onnx::AttributeProto::TENSOR);
  value->mutable_t()->set_data_type(onnx::TensorProto::INT64);
  value->mutable_t()->add_dims(1);
  value->mutable_t()->add_int64_data(-1);
  // The target becomes [1, -1]; Reshape works out the -1 as 2 from the two input values.
  auto* cat = node("Concat", {"batch1", "minusOne"}, "target");
  auto* axis = cat->add_attribute();
  axis->set_name("axis");
  axis->set_type(onnx::AttributeProto::INT);
  axis->set_i(0);
  node("Reshape", {"in", "target"}, "flat");  // [1, 2]
  // Transpose without a perm attribute reverses the dimensions. No value moves here, because one
  // of the two dimensions is 1.
  node("Transpose", {"flat"}, "column");     // [2, 1]
  node("Transpose", {"column"}, "row");      // [1, 2]
  addFloats(*g, "factors", {2}, {2.0f, 3.0f});
  addFloats(*g, "four", {}, {4.0f});
  // The constant stands on the left and has shape [2], so this covers both operand order and
  // broadcasting against [1, 2].
  node("Mul", {"factors", "row"}, "scaled");
  node("Div", {"scaled", "four"}, "quartered");
  node("Neg", {"quartered"}, "negated");
  node("Identity", {"negated"}, "same");
  node("Dropout", {"same"}, "kept");
  node("Squeeze", {"kept", "axis0"}, "vector");  // [2]
  node("Unsqueeze", {"vector", "axis0"}, "out");  // [1, 2]
  g->add_output()->set_name("out");
  auto a = decide(writeModel(m), "x0 = 1.0\nx1 = 2.0");
  // The chain computes -(2 x0) / 4 and -(3 x1) / 4, which is -0.5 and -1.5 for the inputs 1 and 2.
  EXPECT_EQ(formatAnswer(a), "sat\nInput assignment:\n\tx0 = 1.0\n\tx1 = 2.0\n\nOutput:\n\ty0 = -0.5\n\ty1 = -1.5\n");

  // A division by a computed value is not linear.
  g->mutable_node(g->node_size() - 6)->set_input(1, "row");
  // The edited node is counted back from the end: Unsqueeze, Squeeze, Dropout, Identity, Neg, Div.
  // Adding a node after the Div shifts that count. The new divisor "row" still depends on the
  // input.
  auto path = writeModel(m);
  EXPECT_EQ(errorOf([&] { decide(path, "x0 >= 0.0"); }),
            path + ": Div node 'quartered' divides by a computed value; only linear layers are supported");
}

TEST_F(TestVerifierNetworks, RefusesWhatItCannotEncode) {
  struct Case {
    std::string name;
    // May be empty, in which case the model from oneNode is used as it is.
    std::function<void(onnx::ModelProto&)> edit;
    std::string op;
    std::string message;
  };
  std::vector<Case> cases{
      {"other operator", {}, "Sigmoid",
       "operator Sigmoid (node 'n') is not supported (supported: MatMul, Gemm, Add, Sub, Mul, Div, Neg, Relu, Flatten, Reshape, Squeeze, Unsqueeze, Transpose, Concat, Gather, "
       "Shape, Cast, Constant, Identity, Dropout)"},
      {"operator of another domain", [](onnx::ModelProto& m) { m.mutable_graph()->mutable_node(0)->set_domain("com.example"); },
       "Relu", "operator com.example.Relu is not supported (supported: MatMul, Gemm, Add, Sub, Mul, Div, Neg, Relu, Flatten, Reshape, Squeeze, Unsqueeze, Transpose, Concat, Gather, "
       "Shape, Cast, Constant, Identity, Dropout)"},
      {"two variable operands",
       [](onnx::ModelProto& m) { m.mutable_graph()->mutable_node(0)->add_input("in"); }, "MatMul",
       "MatMul node 'n' multiplies two computed values; only linear layers are supported"},
      {"undefined operand",
       [](onnx::ModelProto& m) { m.mutable_graph()->mutable_node(0)->add_input("ghost"); }, "Add",
       "Add node 'n' reads 'ghost', which no earlier node computes"},
      {"symbolic dimension",
       [](onnx::ModelProto& m) {
         // The size and the parameter name share a protobuf oneof, so setting the name also clears
         // the fixed size of 2.
         m.mutable_graph()->mutable_input(0)->mutable_type()->mutable_tensor_type()->mutable_shape()->mutable_dim(0)->set_dim_param("N");
       },
       "Relu", "input 'in': dimension 0 has no fixed positive size"},
      {"second input",
       [](onnx::ModelProto& m) { *m.mutable_graph()->add_input() = m.graph().input(0); m.mutable_graph()->mutable_input(1)->set_name("in2"); },
       "Relu", "the network has more than one input ('in', 'in2')"},
      {"wrong value count",
       [](onnx::ModelProto& m) {
         m.mutable_graph()->mutable_node(0)->add_input("c");
         addFloats(*m.mutable_graph(), "c", {3}, {1.0f, 2.0f});
       },
       "Add", "initializer 'c' holds 2 values for the shape [3]"},
      {"not a number",
       [](onnx::ModelProto& m) {
         m.mutable_graph()->mutable_node(0)->add_input("c");
         // Shape and value count agree here, so the value itself is the only reason to refuse.
         addFloats(*m.mutable_graph(), "c", {1}, {std::numeric_limits<float>::quiet_NaN()});
       },
       "Add", "initializer 'c' holds a value that is not a finite number"},
      {"shapes that do not broadcast",
       [](onnx::ModelProto& m) {
         m.mutable_graph()->mutable_node(0)->add_input("c");
         // Neither 2 nor 3 is 1, so no broadcasting rule joins them; the count of three values is
         // right for the shape.
         addFloats(*m.mutable_graph(), "c", {3}, {1.0f, 2.0f, 3.0f});
       },
       "Sub", "Sub node 'n': shapes [2] and [3] do not broadcast"},
      {"no output node",
       [](onnx::ModelProto& m) { m.mutable_graph()->mutable_output(0)->set_name("nowhere"); }, "Relu",
       "no node computes the output 'nowhere'"},
      {"huge initializer",
       [](onnx::ModelProto& m) {
         m.mutable_graph()->mutable_node(0)->add_input("c");
         auto* t = m.mutable_graph()->add_initializer();
         t->set_name("c");
         t->set_data_type(onnx::TensorProto::FLOAT);
         // The two dimensions multiply to 2^80, which wraps to 0 in 64 bits. That equals the
         // number of values stored, so a plain comparison of counts would accept this tensor; the
         // size has to be bounded without overflow.
         t->add_dims(std::int64_t(1) << 40);
         t->add_dims(std::int64_t(1) << 40);
       },
       "Add", "initializer 'c' is too large for this verifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so one edit cannot leak into the next.
    auto m = oneNode(c.op);
    if (c.edit) c.edit(m);
    auto path = writeModel(m);
    // The full message is compared, including the path in front. The query is a plain bound on x0,
    // so the error has to come from the network.
    EXPECT_EQ(errorOf([&] { decide(path, "x0 >= 0.0"); }), path + ": " + c.message);
  }
}
