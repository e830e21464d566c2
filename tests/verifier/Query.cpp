/*
 * Turns query text into exact constraints by splitting each line at whitespace: the last word is
 * the constant, the one before it the relation, and the words in front are terms. Coefficients and
 * constants stay rationals throughout. The first line that does not fit throws, so a caller gets
 * the whole query or nothing.
 */
#include "Query.hpp"

#include "Error.hpp"
#include "Rational.hpp"

#include <cctype>
#include <sstream>

namespace TorvaneTest::Verifier {

namespace {

[[noreturn]] void failAt(std::size_t line, const std::string& what) {
  throw VerifierError("query line " + std::to_string(line) + ": " + what);
}

// A variable index: decimal digits without a superfluous leading zero,
// bounded so that it fits any network size.
bool parseIndex(const std::string& digits, std::size_t& out) {
  // Nine digits cap the value at 999999999, so the loop cannot overflow even a 32-bit size_t.
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return false;
  out = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = out * 10 + static_cast<std::size_t>(c - '0');
  }
  return true;
}

// A term: "x0", "+x0", "-y1", "2.5x1", "-0.5y3", "3.0x2".
Term parseTerm(const std::string& word, std::size_t line) {
  // The first letter splits the word: "2.5x1" gives "2.5" and "1". In "x1y2" the index text is
  // "1y2", which parseIndex refuses.
  auto letter = word.find_first_of("xy");
  if (letter == std::string::npos) failAt(line, "expected a term such as 2.5x0, found '" + word + "'");
  Term t;
  t.output = word[letter] == 'y';
  if (!parseIndex(word.substr(letter + 1), t.index))
    failAt(line, "expected a variable number after '" + std::string(1, word[letter]) + "' in '" + word + "'");
  std::string coeff = word.substr(0, letter);
  // Handled before parseDecimal, which refuses text without digits.
  if (coeff.empty() || coeff == "+") {
    t.coefficient = 1;
  } else if (coeff == "-") {
    t.coefficient = -1;
  } else {
    auto q = parseDecimal(coeff);
    if (!q) failAt(line, "cannot read the coefficient '" + coeff + "' in '" + word + "'");
    t.coefficient = *q;
  }
  return t;
}

}  // namespace

std::vector<Constraint> parseQuery(const std::string& text) {
  std::vector<Constraint> out;
  std::istringstream in(text);
  std::string line;
  std::size_t lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream ws(line);
    std::vector<std::string> words;
    for (std::string w; ws >> w;) words.push_back(w);
    if (words.empty() || words[0].rfind("//", 0) == 0) continue;
    // Guarantees at least one term and keeps the size() - 2 index below valid.
    if (words.size() < 3) failAt(lineNo, "expected terms, a relation and a number");
    Constraint c;
    c.line = lineNo;
    const auto& rel = words[words.size() - 2];
    if (rel == "=")
      c.relation = Relation::Eq;
    else if (rel == "<=")
      c.relation = Relation::Le;
    else if (rel == ">=")
      c.relation = Relation::Ge;
    else
      failAt(lineNo, "expected '=', '<=' or '>=', found '" + rel + "'");
    auto constant = parseDecimal(words.back());
    if (!constant) failAt(lineNo, "cannot read the number '" + words.back() + "'");
    c.constant = *constant;
    // Stops before the relation and the constant: four words give terms 0 and 1. A variable named
    // twice yields two terms.
    for (std::size_t i = 0; i + 2 < words.size(); ++i) c.terms.push_back(parseTerm(words[i], lineNo));
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace TorvaneTest::Verifier
