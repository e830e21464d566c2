// Deciding one query against one network, and the answer's text.
#pragma once

#include <gmpxx.h>

#include <string>
#include <vector>

namespace TorvaneTest::Verifier {

struct Answer {
  bool sat = false;
  // On sat: the value of every input element and every output element.
  std::vector<mpq_class> inputs, outputs;
  // True when some value has no finite decimal form and none nearby satisfies
  // the query: the printed values are then rounded to 40 decimal places.
  bool approximate = false;
};

// Decides the query (the text of a query file) against the network file;
// throws VerifierError for a network or query it cannot read or decide.
Answer decide(const std::string& networkPath, const std::string& queryText);

// The answer in the layout the product reads:
//   unsat
// or
//   sat
//   Input assignment:
//   \tx0 = 0.5
//   ...
//   (blank line)
//   Output:
//   \ty0 = 2.25
//   ...
std::string formatAnswer(const Answer& answer);

// A decimal text for a value: exact when it has a finite decimal form,
// rounded to 40 decimal places otherwise.
std::string showValue(const mpq_class& value);

}  // namespace TorvaneTest::Verifier
