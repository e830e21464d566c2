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

}  // namespace

Answer decide(const std::string& networkPath, const std::string& queryText) {
  auto constraints = parseQuery(queryText);
  z3::context ctx;
  NetworkEncoding net = encodeNetwork(ctx, networkPath);
  std::vector<z3::expr> outputs;
  z3::solver solver(ctx);
  {
    // The older simplex core decides these ReLU encodings several times
    // faster here; both work in exact rational arithmetic.
    z3::params params(ctx);
    params.set("arith.solver", 2u);
    solver.set(params);
  }
  for (const auto& c : net.constraints) solver.add(c);
  for (std::size_t j = 0; j < net.outputs.size(); ++j) {
    outputs.push_back(ctx.real_const((std::string("y").append(std::to_string(j))).c_str()));
    solver.add(outputs.back() == net.outputs[j]);
  }
  for (const auto& c : constraints) {
    z3::expr_vector terms(ctx);
    for (const auto& t : c.terms) {
      const auto& vars = t.output ? outputs : net.inputs;
      if (t.index >= vars.size())
        throw VerifierError("query line " + std::to_string(c.line) + ": " + (t.output ? "y" : "x") +
                            std::to_string(t.index) + " does not exist, the network has " +
                            std::to_string(vars.size()) + (t.output ? " outputs" : " inputs"));
      terms.push_back(mkRealNumeral(ctx, t.coefficient) * vars[t.index]);
    }
    z3::expr lhs = z3::sum(terms), rhs = mkRealNumeral(ctx, c.constant);
    solver.add(c.relation == Relation::Eq ? lhs == rhs : c.relation == Relation::Le ? lhs <= rhs : lhs >= rhs);
  }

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
  answer.inputs = valuesIn(solver.get_model(), net.inputs);
  if (!allFiniteDecimals(answer.inputs)) {
    // The product reads decimal numbers, so a value such as 1/3 cannot be
    // passed on exactly. Look for decimal inputs that still satisfy the
    // query; the outputs then follow exactly, since weights are binary
    // fractions. First the model rounded, then any point whose inputs are
    // whole multiples of a power of ten (a mixed integer search).
    auto tryWith = [&](auto addConstraints) {
      solver.push();
      addConstraints();
      bool sat = solver.check() == z3::sat;
      if (sat) {
        answer.inputs = valuesIn(solver.get_model(), net.inputs);
        answer.outputs = valuesIn(solver.get_model(), outputs);
      }
      solver.pop();
      return sat;
    };
    const std::vector<mpq_class> first = answer.inputs;
    for (unsigned digits : {6u, 12u, 24u})
      if (tryWith([&] {
            for (std::size_t i = 0; i < net.inputs.size(); ++i)
              solver.add(net.inputs[i] == mkRealNumeral(ctx, roundToDigits(first[i], digits)));
          }))
        return answer;
    for (unsigned digits : {6u, 12u})
      if (tryWith([&] {
            mpz_class power;
            mpz_ui_pow_ui(power.get_mpz_t(), 10, digits);
            z3::expr scale = mkRealNumeral(ctx, mpq_class(power));
            for (std::size_t i = 0; i < net.inputs.size(); ++i) {
              z3::expr k = ctx.int_const((std::string("k").append(std::to_string(i))).c_str());
              solver.add(net.inputs[i] * scale == z3::to_real(k));
            }
          }))
        return answer;
    solver.check();  // back to a model of the query itself
    answer.approximate = true;
  }
  answer.outputs = valuesIn(solver.get_model(), outputs);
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
