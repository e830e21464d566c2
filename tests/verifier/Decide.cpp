#include "Decide.hpp"

#include "Error.hpp"
#include "Network.hpp"
#include "Query.hpp"
#include "Rational.hpp"

#include <z3++.h>

namespace TorvaneTest::Verifier {

namespace {

std::vector<mpq_class> valuesIn(const z3::model& model, const std::vector<z3::expr>& vars) {
  std::vector<mpq_class> out;
  for (const auto& v : vars) {
    z3::expr value = model.eval(v, true);
    if (!value.is_numeral()) throw VerifierError("Z3 gave a value that is not a rational number");
    out.push_back(rationalOfNumeral(value));
  }
  return out;
}

bool allFiniteDecimals(const std::vector<mpq_class>& values) {
  for (const auto& v : values)
    if (!isFiniteDecimal(v)) return false;
  return true;
}

// The left-hand side of a constraint at a point.
mpq_class lhsAt(const Constraint& c, const std::vector<mpq_class>& inputs, const std::vector<mpq_class>& outputs) {
  mpq_class s = 0;
  for (const auto& t : c.terms) s += t.coefficient * (t.output ? outputs : inputs)[t.index];
  return s;
}

// How far the point is from violating the constraint: at least 0 when it
// holds, the size of the violation (negative) otherwise; an equality has
// slack 0 when it holds.
mpq_class slackAt(const Constraint& c, const std::vector<mpq_class>& inputs, const std::vector<mpq_class>& outputs) {
  const mpq_class s = lhsAt(c, inputs, outputs);
  switch (c.relation) {
    case Relation::Eq:
      return -abs(s - c.constant);
    case Relation::Le:
      return c.constant - s;
    case Relation::Ge:
      return s - c.constant;
  }
  return 0;
}

// True when every constraint holds at the point, each up to a violation of
// `tolerance` times its size (|constant| + sum |coefficient| (1 + |value|)).
bool holdsAt(const std::vector<Constraint>& query, const std::vector<mpq_class>& inputs,
             const std::vector<mpq_class>& outputs, const mpq_class& tolerance = 0) {
  for (const auto& c : query) {
    mpq_class allowed = 0;
    if (sgn(tolerance) != 0) {
      mpq_class size = abs(c.constant);
      for (const auto& t : c.terms) size += abs(t.coefficient) * (1 + abs((t.output ? outputs : inputs)[t.index]));
      allowed = tolerance * size;
    }
    if (slackAt(c, inputs, outputs) < -allowed) return false;
  }
  return true;
}

z3::expr constraintExpr(z3::context& ctx, const Constraint& c, const NetworkEncoding& net,
                        const std::vector<z3::expr>& outputs, const mpq_class& slack = 0) {
  z3::expr_vector terms(ctx);
  for (const auto& t : c.terms) terms.push_back(mkRealNumeral(ctx, t.coefficient) * (t.output ? outputs : net.inputs)[t.index]);
  z3::expr lhs = z3::sum(terms);
  switch (c.relation) {
    case Relation::Eq:
      return lhs == mkRealNumeral(ctx, c.constant);
    case Relation::Le:
      return lhs <= mkRealNumeral(ctx, c.constant - slack);
    case Relation::Ge:
      return lhs >= mkRealNumeral(ctx, c.constant + slack);
  }
  return lhs == mkRealNumeral(ctx, c.constant);
}

}  // namespace

Answer decide(const std::string& networkPath, const std::string& queryText) {
  const auto query = parseQuery(queryText);
  z3::context ctx;
  NetworkEncoding net = encodeNetwork(ctx, networkPath);
  for (const auto& c : query)
    for (const auto& t : c.terms) {
      const std::size_t size = t.output ? net.outputs.size() : net.inputs.size();
      if (t.index >= size)
        throw VerifierError("query line " + std::to_string(c.line) + ": " + (t.output ? "y" : "x") +
                            std::to_string(t.index) + " does not exist, the network has " + std::to_string(size) +
                            (t.output ? " outputs" : " inputs"));
    }

  // The network and the query, handed to Z3 as they are: ReLUs as linear
  // bounds and a disjunction (reluConstraints), the query's lines as linear
  // constraints over the inputs and named outputs.
  z3::solver solver(ctx);
  for (const auto& c : reluConstraints(net)) solver.add(c);
  std::vector<z3::expr> outputs;
  for (std::size_t j = 0; j < net.outputs.size(); ++j) {
    outputs.push_back(ctx.real_const((std::string("y").append(std::to_string(j))).c_str()));
    solver.add(outputs.back() == net.outputs[j]);
  }
  for (const auto& c : query) solver.add(constraintExpr(ctx, c, net, outputs));

  Answer answer;
  switch (solver.check()) {
    case z3::unsat:
      return answer;
    case z3::unknown:
      throw VerifierError("Z3 could not decide the query: " + solver.reason_unknown());
    case z3::sat:
      break;
  }
  answer.sat = true;
  const z3::model model = solver.get_model();
  answer.inputs = valuesIn(model, net.inputs);
  answer.outputs = evaluateNetwork(ctx, net, answer.inputs);
  if (allFiniteDecimals(answer.inputs)) {
    // Float weights are binary fractions, so decimal inputs give decimal
    // outputs: the answer is printed exactly.
    if (!holdsAt(query, answer.inputs, answer.outputs))
      throw VerifierError("Z3's model does not satisfy the query");
    return answer;
  }

  // The product reads decimal numbers, so a value such as 1/3 cannot be
  // passed on exactly. The model's inputs are rounded and the outputs
  // computed exactly at the rounded inputs; the first rounding at which the
  // query still holds is printed.
  const std::vector<mpq_class> model0 = answer.inputs;
  auto tryRounded = [&](const std::vector<mpq_class>& point, unsigned digits) {
    std::vector<mpq_class> x;
    for (const auto& v : point) x.push_back(roundToDigits(v, digits));
    std::vector<mpq_class> y = evaluateNetwork(ctx, net, x);
    if (!holdsAt(query, x, y)) return false;
    answer.inputs = std::move(x);
    answer.outputs = std::move(y);
    return true;
  };
  for (unsigned digits : {6u, 12u, 24u})
    if (tryRounded(model0, digits)) return answer;

  // A vertex of the region with no decimal form, where rounding leaves the
  // region. Z3 is asked once more, for a point of the same linear piece (the
  // model's ReLU phases fixed, so this is a linear program) that satisfies
  // every inequality of the query with a margin; a rounding of that point
  // stays inside. Equalities keep no margin.
  solver.push();
  for (const auto& [r, a] : net.relus) {
    z3::expr value = model.eval(a, true);
    solver.add(sgn(rationalOfNumeral(value)) >= 0 ? a >= ctx.real_val(0) : a <= ctx.real_val(0));
  }
  for (const auto& c : query)
    if (c.relation != Relation::Eq)
      solver.add(constraintExpr(ctx, c, net, outputs, mpq_class(1, 1000000000) * (1 + abs(c.constant))));
  if (solver.check() == z3::sat) {
    const std::vector<mpq_class> inner = valuesIn(solver.get_model(), net.inputs);
    for (unsigned digits : {12u, 24u, 40u})
      if (tryRounded(inner, digits)) return answer;
  }
  solver.pop();

  // No decimal point of the query was found near the model (a single point
  // such as x = 1/3, or an equality the rounding breaks). The model is
  // printed rounded to 40 decimal places; the query holds there up to a
  // violation of 1e-30 of each line's size, which is checked.
  for (std::size_t i = 0; i < model0.size(); ++i) answer.inputs[i] = roundToDigits(model0[i], 40);
  answer.outputs = evaluateNetwork(ctx, net, answer.inputs);
  if (!holdsAt(query, answer.inputs, answer.outputs, mpq_class(1, mpz_class("1000000000000000000000000000000"))))
    throw VerifierError("Z3's model could not be printed as decimals that satisfy the query");
  answer.approximate = true;
  return answer;
}

std::string showValue(const mpq_class& value) {
  return exactDecimal(isFiniteDecimal(value) ? value : roundToDigits(value, 40));
}

std::string formatAnswer(const Answer& answer) {
  if (!answer.sat) return "unsat\n";
  std::string out = "sat\nInput assignment:\n";
  for (std::size_t i = 0; i < answer.inputs.size(); ++i)
    out += std::string("\tx").append(std::to_string(i)) + " = " + showValue(answer.inputs[i]) + "\n";
  out += "\nOutput:\n";
  for (std::size_t j = 0; j < answer.outputs.size(); ++j)
    out += std::string("\ty").append(std::to_string(j)) + " = " + showValue(answer.outputs[j]) + "\n";
  return out;
}

}  // namespace TorvaneTest::Verifier
