// Reading a query in the Marabou property format: one linear constraint per
// line over inputs "x<i>" and outputs "y<j>", such as
//   +x0 -2.5x1 <= -0.5
//   y0 >= 1.5
// Lines starting with "//" (the generated-file header) and blank lines are
// skipped.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <string>
#include <vector>

namespace TorvaneTest::Verifier {

enum class Relation { Eq, Le, Ge };

struct Term {
  mpq_class coefficient;
  bool output;        // "y" when true, "x" otherwise
  std::size_t index;  // the number after the letter
};

struct Constraint {
  std::vector<Term> terms;
  Relation relation;
  mpq_class constant;
  std::size_t line;  // 1-based line in the query file
};

// Parses the text of a query; throws VerifierError naming the line.
std::vector<Constraint> parseQuery(const std::string& text);

}  // namespace TorvaneTest::Verifier
