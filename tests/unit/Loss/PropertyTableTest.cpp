// Loss functions that mean their property: a table of small properties,
// one per construct (and one of comparisons of naturals and indices read
// from data beside the network's), compiled under every logic to JSON,
// evaluated from the written file on random inputs and a toy network, and
// compared with the truth of the property; the violation of an atom never
// lowers the loss; and a few values worked out by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "JsonEvaluator.hpp"
#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Compile.hpp"
#include "Torvane/Prelude/Logging/Instance.hpp"

namespace {

using Torvane::Backend::Prelude::DifferentiableLogicID;
using Torvane::Prelude::Json;
using namespace LossEval;

const std::vector<DifferentiableLogicID> logics = {
    DifferentiableLogicID::TorvaneLoss,     DifferentiableLogicID::DL2Loss,     DifferentiableLogicID::GodelLoss,
    DifferentiableLogicID::LukasiewiczLoss, DifferentiableLogicID::ProductLoss, DifferentiableLogicID::YagerLoss};

std::string nameOf(DifferentiableLogicID logic) {
  return std::string(
      Torvane::Backend::Prelude::detail::EnumInfo<DifferentiableLogicID>::names[static_cast<std::size_t>(logic)]);
}

// What each logic's value says: TorvaneLoss is true at or below 0, DL2Loss
// is a loss (0 true, never negative), the fuzzy logics a truth degree in
// [0, 1] (1 true).
enum class Reading { Signed, Loss, Degree };
Reading readingOf(DifferentiableLogicID logic) {
  if (logic == DifferentiableLogicID::TorvaneLoss) return Reading::Signed;
  if (logic == DifferentiableLogicID::DL2Loss) return Reading::Loss;
  return Reading::Degree;
}
bool inRange(Reading r, const mpq_class& v) {
  if (r == Reading::Loss) return v >= 0;
  if (r == Reading::Degree) return v >= 0 && v <= 1;
  return true;
}
bool saysTrue(Reading r, const mpq_class& v) {
  if (r == Reading::Signed) return v <= 0;
  if (r == Reading::Loss) return v == 0;
  return v == 1;
}
// Whether v is at least as violated as w.
bool noBetter(Reading r, const mpq_class& v, const mpq_class& w) { return r == Reading::Degree ? v <= w : v >= w; }

// The JSON a logic writes for the specification, through the command's own
// compile mode.
Json compileToJSON(const std::string& spec, DifferentiableLogicID logic) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("torvane-loss-" + std::to_string(::getpid()) + "-" + nameOf(logic));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "spec.trv") << spec;
  Torvane::Compile::CompileOptions options;
  options.target = logic;
  options.specification = (dir / "spec.trv").string();
  options.output = (dir / "out.json").string();
  options.outputAsJSON = true;
  std::ostringstream log;
  Torvane::Compile::compile(Torvane::Prelude::LoggingSettings{log, Torvane::Prelude::NoDetail}, options);
  std::ifstream in(dir / "out.json");
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove_all(dir);
  return Torvane::Prelude::parseJson(text.str());
}

mpq_class q(long n, long d = 1) {
  mpq_class r(n, d);
  r.canonicalize();
  return r;
}
mpq_class relu(const mpq_class& x) { return x > 0 ? x : mpq_class(0); }

// The toy network: f [x0, x1] = [relu (x0 - x1), x1 - relu x0 / 2].
std::array<mpq_class, 2> toy(const mpq_class& x0, const mpq_class& x1) { return {relu(x0 - x1), x1 - relu(x0) / 2}; }
ValuePtr toyNetwork() {
  return native(1, [](Args args) {
    const auto& x = asVector(args[0]);
    const auto y = toy(asRat(x.at(0)), asRat(x.at(1)));
    return vector({rat(y[0]), rat(y[1])});
  });
}

// The inputs are halves in [-2, 2]; a quantified rational takes a few of
// them (in and around [0, 1], where the example's premises hold), a
// quantified vector pairs of -1, 0 and 1.
std::vector<mpq_class> grid() {
  std::vector<mpq_class> g;
  for (long k = -4; k <= 4; ++k) g.push_back(q(k, 2));
  return g;
}
std::vector<mpq_class> ratDomain() { return {q(-1), q(0), q(1, 2), q(1), q(2)}; }
std::vector<std::array<mpq_class, 2>> vectorDomain() {
  std::vector<std::array<mpq_class, 2>> g;
  for (long i = -1; i <= 1; ++i)
    for (long j = -1; j <= 1; ++j) g.push_back({q(i), q(j)});
  return g;
}

// An evaluator of one logic's JSON: each quantifier folds its values with
// the combining function, and its flag must point at the worst case of a
// `forall` and the best of an `exists` (the extreme the flag asks for says
// true exactly when the fold does).
Evaluator evaluatorFor(const Json& program, DifferentiableLogicID logic) {
  const Reading r = readingOf(logic);
  return Evaluator(
      program,
      [](const std::string& type) {
        std::vector<ValuePtr> points;
        if (type == "RatType")
          for (const auto& x : ratDomain()) points.push_back(rat(x));
        else if (type == "VectorType")
          for (const auto& [x0, x1] : vectorDomain()) points.push_back(vector({rat(x0), rat(x1)}));
        else
          ADD_FAILURE() << "a quantifier over " << type;
        return points;
      },
      [r](Evaluator& ev, const Quantifier& quantifier) {
        ValuePtr folded = quantifier.values.at(0);
        mpq_class extreme = asRat(folded);
        for (std::size_t i = 1; i < quantifier.values.size(); ++i) {
          folded = ev.apply(quantifier.combine, {folded, quantifier.values[i]});
          const mpq_class& v = asRat(quantifier.values[i]);
          if (quantifier.minimise ? v < extreme : v > extreme) extreme = v;
        }
        EXPECT_EQ(saysTrue(r, extreme), saysTrue(r, asRat(folded))) << "the flag of a quantifier points the wrong way";
        return folded;
      });
}

struct Input {
  mpq_class a, b;
  bool flag;
};

struct Row {
  const char* name;
  const char* source;  // the property's body
  std::function<bool(const Input&)> truth;
};

std::vector<Row> table() {
  const auto f = [](const Input& in) { return toy(in.a, in.b); };
  const auto forallY = [](auto p) {
    for (const auto& y : ratDomain())
      if (!p(y)) return false;
    return true;
  };
  return {
      {"le", "f [a, b] ! 0 <= b", [=](const Input& in) { return f(in)[0] <= in.b; }},
      {"ge", "f [a, b] ! 1 >= a", [=](const Input& in) { return f(in)[1] >= in.a; }},
      {"eq", "f [a, b] ! 0 == a", [=](const Input& in) { return f(in)[0] == in.a; }},
      {"neq", "f [a, b] ! 1 != b", [=](const Input& in) { return f(in)[1] != in.b; }},
      {"lt", "f [a, b] ! 0 < b", [=](const Input& in) { return f(in)[0] < in.b; }},
      {"gt", "f [a, b] ! 1 > a", [=](const Input& in) { return f(in)[1] > in.a; }},
      {"conjunction", "a <= f [a, b] ! 0 and f [a, b] ! 1 >= a",
       [=](const Input& in) { return in.a <= f(in)[0] && f(in)[1] >= in.a; }},
      {"disjunction", "a <= f [a, b] ! 0 or f [a, b] ! 1 == b",
       [=](const Input& in) { return in.a <= f(in)[0] || f(in)[1] == in.b; }},
      {"notNeq", "not (f [a, b] ! 0 != a)", [=](const Input& in) { return f(in)[0] == in.a; }},
      {"notEq", "not (f [a, b] ! 0 == a)", [=](const Input& in) { return f(in)[0] != in.a; }},
      {"notAnd", "not (f [a, b] ! 0 <= a and b <= f [a, b] ! 1)",
       [=](const Input& in) { return f(in)[0] > in.a || in.b > f(in)[1]; }},
      {"implication", "0 <= a => f [a, b] ! 0 <= b", [=](const Input& in) { return in.a < 0 || f(in)[0] <= in.b; }},
      {"notImplication", "not (a <= 0 => f [a, b] ! 1 >= 0)",
       [=](const Input& in) { return in.a <= 0 && f(in)[1] < 0; }},
      {"notLet", "not (let z = f [a, b] ! 0 in z <= a)", [=](const Input& in) { return f(in)[0] > in.a; }},
      {"conditional", "if flag then f [a, b] ! 0 <= a else f [a, b] ! 1 >= b",
       [=](const Input& in) { return in.flag ? f(in)[0] <= in.a : f(in)[1] >= in.b; }},
      {"allIndices", "forall i . f [a, b] ! i >= a",
       [=](const Input& in) { return f(in)[0] >= in.a && f(in)[1] >= in.a; }},
      // A boolean literal beside a comparison under a quantifier over
      // indices or over the elements of a vector.
      {"allIndicesOrFalse", "forall i . f [a, b] ! i >= a or False",
       [=](const Input& in) { return f(in)[0] >= in.a && f(in)[1] >= in.a; }},
      {"someInAndTrue", "exists y in [a, b] . f [y, b] ! 0 <= a and True",
       [=](const Input& in) { return toy(in.a, in.b)[0] <= in.a || toy(in.b, in.b)[0] <= in.a; }},
      // A let whose body is a boolean literal: the literal's own arguments
      // stay inside the let.
      {"letOfTrue", "forall i . (let z = f [a, b] ! i in True) and f [a, b] ! 1 >= a",
       [=](const Input& in) { return f(in)[1] >= in.a; }},
      {"someIndex", "exists i . f [a, b] ! i == b",
       [=](const Input& in) { return f(in)[0] == in.b || f(in)[1] == in.b; }},
      {"notAllIndices", "not (forall i . f [a, b] ! i <= b)",
       [=](const Input& in) { return f(in)[0] > in.b || f(in)[1] > in.b; }},
      {"allIn", "forall y in [a, b] . f [y, b] ! 0 <= a",
       [=](const Input& in) { return toy(in.a, in.b)[0] <= in.a && toy(in.b, in.b)[0] <= in.a; }},
      {"notSomeIn", "not (exists y in [a, b] . f [a, y] ! 1 == b)",
       [=](const Input& in) { return toy(in.a, in.a)[1] != in.b && toy(in.a, in.b)[1] != in.b; }},
      {"allRats", "forall (y : Rat) . f [a, y] ! 0 >= a",
       [=](const Input& in) { return forallY([&](const mpq_class& y) { return toy(in.a, y)[0] >= in.a; }); }},
      {"someRat", "exists (y : Rat) . f [y, b] ! 1 <= a",
       [=](const Input& in) { return !forallY([&](const mpq_class& y) { return !(toy(y, in.b)[1] <= in.a); }); }},
      {"notAllRats", "not (forall (y : Rat) . f [y, b] ! 0 <= a)",
       [=](const Input& in) { return !forallY([&](const mpq_class& y) { return toy(y, in.b)[0] <= in.a; }); }},
      {"allVectors", "forall (x : Vector Rat 2) . f x ! 1 <= x ! 1 + a",
       [](const Input& in) {
         for (const auto& [x0, x1] : vectorDomain())
           if (!(toy(x0, x1)[1] <= x1 + in.a)) return false;
         return true;
       }},
      {"someVector", "exists (x : Vector Rat 2) . f x == [a, b]",
       [](const Input& in) {
         for (const auto& [x0, x1] : vectorDomain())
           if (toy(x0, x1) == std::array<mpq_class, 2>{in.a, in.b}) return true;
         return false;
       }},
      {"notSomeVector", "not (exists (x : Vector Rat 2) . f x ! 0 == a)",
       [](const Input& in) {
         for (const auto& [x0, x1] : vectorDomain())
           if (toy(x0, x1)[0] == in.a) return false;
         return true;
       }},
      {"vectorEq", "f [a, b] == [a, b]", [=](const Input& in) { return f(in)[0] == in.a && f(in)[1] == in.b; }},
      {"vectorNeq", "f [a, b] != [b, a]", [=](const Input& in) { return f(in)[0] != in.b || f(in)[1] != in.a; }},
      {"notVectorEq", "not (f [a, b] == [a, b])",
       [=](const Input& in) { return f(in)[0] != in.a || f(in)[1] != in.b; }},
      {"notVectorNeq", "not (f [a, b] != [b, a])",
       [=](const Input& in) { return f(in)[0] == in.b && f(in)[1] == in.a; }},
      {"predicate", "below (f [a, b] ! 0) b", [=](const Input& in) { return f(in)[0] <= in.b; }},
      {"notPredicate", "not (below b (f [a, b] ! 1))", [=](const Input& in) { return in.b > f(in)[1]; }},
      {"predicatePremise", "below 0 a => below (f [a, b] ! 0) b",
       [=](const Input& in) { return !(0 <= in.a) || f(in)[0] <= in.b; }},
      {"notPredicatePremise", "not (below 0 a => below (f [a, b] ! 0) b)",
       [=](const Input& in) { return 0 <= in.a && f(in)[0] > in.b; }},
      {"flagPremise", "flag => f [a, b] ! 0 <= b", [=](const Input& in) { return !in.flag || f(in)[0] <= in.b; }},
      // Negations reaching an element of a `foreach`, and a predicate
      // partially applied: given to a quantifier over the elements of a
      // vector, and bound by a `let`.
      {"notForeachElement", "not ((foreach i . f [a, b] ! i <= a) ! 0)", [=](const Input& in) { return f(in)[0] > in.a; }},
      {"notPartialInQuantifier", "not (forallIn (below a) [f [a, b] ! 0, b])",
       [=](const Input& in) { return in.a > f(in)[0] || in.a > in.b; }},
      {"notLetPartial", "let h = below (f [a, b] ! 1) in not (h a)", [=](const Input& in) { return f(in)[1] > in.a; }},
      {"notNotLetPartial", "not (not (let h = below (f [a, b] ! 0) in h b))",
       [=](const Input& in) { return f(in)[0] <= in.b; }},
      // A `not` reaching a boolean bound by a `let`: in the body, as a
      // premise (under a quantifier, whose variable the body also reads),
      // and in the body of a negated `let`, through a second binding.
      {"letNegated", "let c = f [a, b] ! 0 <= a in not (c and b <= 1)",
       [=](const Input& in) { return f(in)[0] > in.a || in.b > 1; }},
      {"letPremise", "forall (y : Rat) . let c = a <= f [a, y] ! 1 in c => f [a, y] ! 0 <= y + b",
       [=](const Input& in) {
         return forallY([&](const mpq_class& y) { return !(in.a <= toy(in.a, y)[1]) || toy(in.a, y)[0] <= y + in.b; });
       }},
      {"notLetInside", "not (let c = a < f [a, b] ! 0 in let d = c in d or b == 1)",
       [=](const Input& in) { return f(in)[0] <= in.a && in.b != 1; }},
  };
}

// Naturals and an index read from data and parameters: `k : Nat`, the
// dataset `labels : Vector Nat 2` and `cls : Index 2`. Their comparisons
// are exact booleans beside the network's graded ones.
struct Data {
  long k;
  std::array<long, 2> labels;
  long cls;
};

struct DataRow {
  const char* name;
  const char* source;
  std::function<bool(const Input&, const Data&)> truth;
};

std::vector<DataRow> dataTable() {
  const auto f = [](const Input& in) { return toy(in.a, in.b); };
  return {
      {"natPremise", "labels ! 0 + 1 <= k => f [a, b] ! 0 <= b",
       [=](const Input& in, const Data& d) { return !(d.labels[0] + 1 <= d.k) || f(in)[0] <= in.b; }},
      {"dataOrOutput", "forall i . labels ! i == k or f [a, b] ! i >= a",
       [=](const Input& in, const Data& d) {
         return (d.labels[0] == d.k || f(in)[0] >= in.a) && (d.labels[1] == d.k || f(in)[1] >= in.a);
       }},
      {"notDataAndOutput", "not (labels ! 1 < k and f [a, b] ! 1 < a)",
       [=](const Input& in, const Data& d) { return !(d.labels[1] < d.k && f(in)[1] < in.a); }},
      {"indexIntoOutput", "exists i . i == cls and f [a, b] ! i > a",
       [=](const Input& in, const Data& d) { return f(in)[static_cast<std::size_t>(d.cls)] > in.a; }},
      {"natCondition", "if labels ! 0 == k then f [a, b] ! 0 < b else f [a, b] ! 1 >= a",
       [=](const Input& in, const Data& d) { return d.labels[0] == d.k ? f(in)[0] < in.b : f(in)[1] >= in.a; }},
      {"letNatNegated", "let c = labels ! 1 * 2 <= k in not (c or f [a, b] ! 0 > a)",
       [=](const Input& in, const Data& d) { return !(d.labels[1] * 2 <= d.k) && !(f(in)[0] > in.a); }},
      {"natAndTrue", "labels ! 0 >= k and True or f [a, b] ! 1 != b",
       [=](const Input& in, const Data& d) { return d.labels[0] >= d.k || f(in)[1] != in.b; }},
      // A literal of a quantifier over indices bound, through an `if`, to
      // the type of a connective that the network's output makes graded.
      {"ifForcedByOutput",
       "(if labels ! 0 == k then (True and f [a, b] ! 0 <= b) else (exists i . labels ! i == k)) and f [a, b] ! 1 >= a",
       [=](const Input& in, const Data& d) {
         const bool branch = d.labels[0] == d.k ? f(in)[0] <= in.b : (d.labels[0] == d.k || d.labels[1] == d.k);
         return branch && f(in)[1] >= in.a;
       }},
      {"notSomeInData", "not (exists x in labels . x > k and f [a, b] ! cls <= a)",
       [=](const Input& in, const Data& d) {
         const bool below = f(in)[static_cast<std::size_t>(d.cls)] <= in.a;
         return !((d.labels[0] > d.k && below) || (d.labels[1] > d.k && below));
       }},
  };
}

// Properties of the two parameters alone whose loss must not fall as `a`
// grows past `from`: each has one atom violated more and more by a larger
// `a`, under a connective or quantifier.
struct MonotoneRow {
  const char* name;
  const char* source;
  mpq_class from;
};
std::vector<MonotoneRow> monotoneTable() {
  return {
      {"mAnd", "a <= 1 and b <= 1", q(-2)},
      {"mOr", "a <= 1 or b <= 1", q(-2)},
      {"mImplies", "b >= 0 => a <= 1", q(-2)},
      {"mForallRat", "forall (y : Rat) . a <= y + 2", q(-2)},
      {"mForallIndex", "forall i . [a, b] ! i <= 1", q(-2)},
      {"mPredicate", "below a 1 and b <= 1", q(-2)},
      {"mNot", "not (a > 1)", q(-2)},
      {"mEq", "a == 1 and b <= 1", q(1)},
  };
}

// The specification of both tables: the network, the inputs as
// parameters, a user predicate, and one property per row.
std::string specification() {
  std::string spec =
      "@network\nf : Vector Rat 2 -> Vector Rat 2\n\n"
      "@parameter\na : Rat\n\n@parameter\nb : Rat\n\n@parameter\nflag : Bool\n\n"
      "@parameter\nk : Nat\n\n@dataset\nlabels : Vector Nat 2\n\n@parameter\ncls : Index 2\n\n"
      "below : Rat -> Rat -> Bool\nbelow x y = x <= y\n\n";
  const auto property = [&](const std::string& name, const std::string& body) {
    spec += "@property\n" + name + " : Bool\n" + name + " = " + body + "\n\n";
  };
  for (const Row& row : table()) property(row.name, row.source);
  for (const DataRow& row : dataTable()) property(row.name, row.source);
  for (const MonotoneRow& row : monotoneTable()) property(row.name, row.source);
  property("handStrict", "not (a <= b)");
  property("handNeq", "not (a != b)");
  return spec;
}

mpq_class valueOf(Evaluator& ev, const std::string& property, const Input& in) {
  return asRat(
      ev.call(property, {{"f", toyNetwork()}, {"a", rat(in.a)}, {"b", rat(in.b)}, {"flag", boolean(in.flag)}}));
}
ValuePtr natural(long n, Number::Kind kind = Number::Kind::Nat) {
  return std::make_shared<Value>(Value{Number{kind, mpq_class(n)}});
}
mpq_class valueOf(Evaluator& ev, const std::string& property, const Input& in, const Data& d) {
  return asRat(ev.call(property, {{"f", toyNetwork()},
                                  {"a", rat(in.a)},
                                  {"b", rat(in.b)},
                                  {"k", natural(d.k)},
                                  {"labels", vector({natural(d.labels[0]), natural(d.labels[1])})},
                                  {"cls", natural(d.cls, Number::Kind::Index)}}));
}

// The inputs of the table: a few hundred drawn from the grid with a fixed
// seed, so that equal operands and boundaries come up often.
std::vector<Input> randomInputs() {
  std::mt19937 random(20240537);
  const auto g = grid();
  std::vector<Input> inputs;
  for (int k = 0; k < 300; ++k) inputs.push_back({g[random() % g.size()], g[random() % g.size()], random() % 2 == 0});
  return inputs;
}

// The data beside each input, drawn small (equal sides come up often) with
// a generator of their own, so the inputs stay those drawn above.
std::vector<Data> randomData() {
  std::mt19937 random(20261220);
  std::vector<Data> data;
  for (int k = 0; k < 300; ++k) {
    const long n = static_cast<long>(random() % 4);
    const long l0 = static_cast<long>(random() % 4), l1 = static_cast<long>(random() % 4);
    data.push_back({n, {l0, l1}, static_cast<long>(random() % 2)});
  }
  return data;
}

// Each row is a test only if the inputs make it both true and false.
TEST(LossPropertyTable, InputsMakeEveryRowTrueAndFalse) {
  const auto inputs = randomInputs();
  for (const Row& row : table()) {
    int holds = 0;
    for (const Input& in : inputs) holds += row.truth(in) ? 1 : 0;
    EXPECT_GT(holds, 0) << row.name;
    EXPECT_LT(holds, static_cast<int>(inputs.size())) << row.name;
  }
  const auto data = randomData();
  for (const DataRow& row : dataTable()) {
    int holds = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) holds += row.truth(inputs[i], data[i]) ? 1 : 0;
    EXPECT_GT(holds, 0) << row.name;
    EXPECT_LT(holds, static_cast<int>(inputs.size())) << row.name;
  }
}

class LossLogic : public testing::TestWithParam<DifferentiableLogicID> {};

// The table's specification compiled under the logic: the value of every
// property on every input is in the logic's range and says true exactly
// when the property holds; a worse violation never lowers the loss; and
// the values worked out by hand.
TEST_P(LossLogic, MeansItsProperty) {
  const DifferentiableLogicID logic = GetParam();
  const Reading r = readingOf(logic);
  const Json program = compileToJSON(specification(), logic);
  Evaluator ev = evaluatorFor(program, logic);

  for (const Row& row : table()) {
    int wrong = 0;
    for (const Input& in : randomInputs()) {
      const mpq_class v = valueOf(ev, row.name, in);
      const bool holds = row.truth(in);
      EXPECT_TRUE(inRange(r, v)) << row.name << ": " << v;
      if (saysTrue(r, v) != holds && ++wrong <= 3)
        ADD_FAILURE() << row.name << " at a = " << in.a << ", b = " << in.b << ", flag = " << in.flag << ": value " << v
                      << ", the property " << (holds ? "holds" : "does not hold");
    }
  }

  const auto inputs = randomInputs();
  const auto data = randomData();
  for (const DataRow& row : dataTable()) {
    int wrong = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const mpq_class v = valueOf(ev, row.name, inputs[i], data[i]);
      const bool holds = row.truth(inputs[i], data[i]);
      EXPECT_TRUE(inRange(r, v)) << row.name << ": " << v;
      if (saysTrue(r, v) != holds && ++wrong <= 3)
        ADD_FAILURE() << row.name << " at a = " << inputs[i].a << ", b = " << inputs[i].b << ", k = " << data[i].k
                      << ", labels = [" << data[i].labels[0] << ", " << data[i].labels[1] << "], cls = " << data[i].cls
                      << ": value " << v << ", the property " << (holds ? "holds" : "does not hold");
    }
  }

  std::vector<mpq_class> as;
  for (long k = -4; k <= 8; ++k) as.push_back(q(k, 2));
  for (const MonotoneRow& row : monotoneTable())
    for (const mpq_class& b : grid()) {
      std::vector<mpq_class> values;
      for (const mpq_class& a : as) values.push_back(valueOf(ev, row.name, {a, b, false}));
      for (std::size_t i = 0; i < as.size(); ++i) {
        if (as[i] < row.from) continue;
        for (std::size_t j = i + 1; j < as.size(); ++j)
          EXPECT_TRUE(noBetter(r, values[j], values[i])) << row.name << " b = " << b << ": a = " << as[i] << " gives "
                                                         << values[i] << ", a = " << as[j] << " gives " << values[j];
      }
    }

  // By hand: as a degree, 3 <= 1 is 1 - 2 / (1 + 3 + 1) = 3/5, 2 <= 1 is
  // 1 - 1 / (1 + 2 + 1) = 3/4, and 1 == 2 is 1 - 1 / (1 + 1 + 2) = 3/4.
  using L = DifferentiableLogicID;
  struct Case {
    const char* property;
    Input in;
    std::map<DifferentiableLogicID, mpq_class> values;
  };
  const std::vector<Case> cases = {
      // 3 <= 1 and 3 <= 1: max(2, 2); 2 + 2; min; max(0, x + y - 1); x * y.
      {"mAnd",
       {q(3), q(3), false},
       {{L::TorvaneLoss, q(2)},
        {L::DL2Loss, q(4)},
        {L::GodelLoss, q(3, 5)},
        {L::LukasiewiczLoss, q(1, 5)},
        {L::ProductLoss, q(9, 25)},
        {L::YagerLoss, q(1, 5)}}},
      // 2 <= 1 or 2 <= 1: min(1, 1); 1 * 1; max; x + y - x * y (the
      // bounded sum min(1, x + y) would read 1 here, true).
      {"mOr",
       {q(2), q(2), false},
       {{L::TorvaneLoss, q(1)},
        {L::DL2Loss, q(1)},
        {L::GodelLoss, q(3, 4)},
        {L::LukasiewiczLoss, q(3, 4)},
        {L::ProductLoss, q(15, 16)},
        {L::YagerLoss, q(3, 4)}}},
      // not (1 != 2) is 1 == 2: |1 - 2|; max(0, -1) + max(0, 1); 3/4.
      {"handNeq",
       {q(1), q(2), false},
       {{L::TorvaneLoss, q(1)},
        {L::DL2Loss, q(1)},
        {L::GodelLoss, q(3, 4)},
        {L::LukasiewiczLoss, q(3, 4)},
        {L::ProductLoss, q(3, 4)},
        {L::YagerLoss, q(3, 4)}}},
      {"handNeq",
       {q(1), q(1), false},
       {{L::TorvaneLoss, q(0)},
        {L::DL2Loss, q(0)},
        {L::GodelLoss, q(1)},
        {L::LukasiewiczLoss, q(1)},
        {L::ProductLoss, q(1)},
        {L::YagerLoss, q(1)}}},
      // not (1 <= 1) is 1 > 1, false at equality in every logic.
      {"handStrict",
       {q(1), q(1), false},
       {{L::TorvaneLoss, q(1)},
        {L::DL2Loss, q(1)},
        {L::GodelLoss, q(0)},
        {L::LukasiewiczLoss, q(0)},
        {L::ProductLoss, q(0)},
        {L::YagerLoss, q(0)}}},
      // not (3 <= 1) is 3 > 1: 1 - 3 (true by a margin of 2); 0; 1.
      {"handStrict",
       {q(3), q(1), false},
       {{L::TorvaneLoss, q(-2)},
        {L::DL2Loss, q(0)},
        {L::GodelLoss, q(1)},
        {L::LukasiewiczLoss, q(1)},
        {L::ProductLoss, q(1)},
        {L::YagerLoss, q(1)}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valueOf(ev, c.property, c.in), c.values.at(logic)) << c.property << " at a = " << c.in.a;
}

// The example of a monotone scorer: a scorer that breaks both properties
// is never read as satisfying them, one that keeps both always is.
TEST_P(LossLogic, MonotoneScorerExample) {
  const DifferentiableLogicID logic = GetParam();
  std::ifstream in(std::string(TORVANE_SOURCE_DIR) + "/examples/loss-function/monotone-scorer.trv");
  std::stringstream spec;
  spec << in.rdbuf();
  const auto scorer = [](std::function<mpq_class(const mpq_class&, const mpq_class&)> s) {
    return native(1, [s](Args args) {
      const auto& x = asVector(args[0]);
      return vector({rat(s(asRat(x.at(0)), asRat(x.at(1))))});
    });
  };
  const ValuePtr broken = scorer([](const mpq_class& x0, const mpq_class&) { return mpq_class(2 - x0); });
  const ValuePtr sound = scorer([](const mpq_class& x0, const mpq_class& x1) { return mpq_class((x0 + x1) / 2); });
  const Reading r = readingOf(logic);
  const Json program = compileToJSON(spec.str(), logic);
  Evaluator ev = evaluatorFor(program, logic);
  for (const char* property : {"bounded", "monotone"}) {
    EXPECT_FALSE(saysTrue(r, asRat(ev.call(property, {{"scorer", broken}})))) << property;
    EXPECT_TRUE(saysTrue(r, asRat(ev.call(property, {{"scorer", sound}})))) << property;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLogic, LossLogic, testing::ValuesIn(logics),
                         [](const testing::TestParamInfo<DifferentiableLogicID>& info) { return nameOf(info.param); });

}  // namespace
