#include "Torvane/Verify/QueryFormat/Shared.hpp"

#include "Torvane/Backend/Queries/Variable.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Misc.hpp"

namespace Torvane::Verify::QueryFormat::Shared {

namespace {

// Whether the text a query file gives q (its nearest double in the
// shortest digits that round back to it) reads back as q itself: 0.1 and
// 0.375 do, 1/3 and 2^-60 + 1 do not.
bool writtenExactly(const mpq_class& q) {
  if (mpz_cmp_ui(q.get_den_mpz_t(), 1) == 0 && mpz_sizeinbase(q.get_num_mpz_t(), 2) <= 53) return true;
  try {
    return Prelude::readFloatAsRational(Backend::Queries::Variable::rationalAsFloatText(q)) == q;
  } catch (const Prelude::FatalError&) {
    return false; // beyond the doubles ("Infinity")
  }
}

} // namespace

void appendQueryNumber(std::string& out, const mpq_class& q, bool negated) {
  Backend::Queries::Variable::appendRationalAsFloatText(out, q, negated);
  if (out.ends_with("Infinity")) throw NumberBeyondDoubles{};
}

std::optional<ExactRow> exactRow(const Backend::Queries::LinearExpr::SparseRow& row) {
  // A bound keeps its form (and is not even looked at: an image's thousands
  // of pixel bounds are most of what is written).
  // (Compared without a temporary rational.)
  if (row.terms.size() == 1 && (*row.terms.front().coefficient == 1 || *row.terms.front().coefficient == -1))
    return std::nullopt;
  bool exact = writtenExactly(*row.constant);
  for (const auto& term : row.terms) exact = exact && writtenExactly(*term.coefficient);
  if (exact) return std::nullopt;
  ExactRow out;
  out.numbers.reserve(row.terms.size() + 1);
  // The values the line states: the coefficients, and the constant as the
  // row reads it (the right-hand side is its negation).
  for (const auto& term : row.terms) out.numbers.push_back(row.negated ? mpq_class(-*term.coefficient) : *term.coefficient);
  out.numbers.push_back(row.negated ? mpq_class(-*row.constant) : *row.constant);
  mpz_class denominators = 1, numerators = 0;
  for (const mpq_class& n : out.numbers) {
    mpz_lcm(denominators.get_mpz_t(), denominators.get_mpz_t(), n.get_den_mpz_t());
    mpz_gcd(numerators.get_mpz_t(), numerators.get_mpz_t(), n.get_num_mpz_t());
  }
  // The gcd of the numerators over the lcm of the denominators divides
  // every number to an integer, and those integers share no factor.
  const mpq_class factor(denominators, numerators);
  const mpz_class limit = mpz_class(1) << 53;
  for (mpq_class& n : out.numbers) {
    n *= factor;
    if (abs(n.get_num()) > limit) return std::nullopt;
  }
  out.row.negated = false;
  out.row.relation = row.relation;
  out.row.terms.reserve(row.terms.size());
  for (std::size_t i = 0; i < row.terms.size(); ++i) out.row.terms.push_back({&out.numbers[i], row.terms[i].name});
  out.row.constant = &out.numbers.back();
  return out;
}

std::vector<Core::QueryText> writeQueryLines(const std::vector<NetworkAssertion>& assertions,
                                             const std::vector<std::vector<std::size_t>>* queries,
                                             const std::string& preamble, const AssertionLine& line,
                                             bool& strictOrderFlag) {
  // Every distinct line is written once into one pool, with its line feed,
  // when a query first needs it (an assertion no query uses is never
  // written), after the preamble. The queries share most of their lines in
  // the same order, so a query's text is the preamble and its lines as runs
  // of lines that lie one after another in the pool.
  struct Span {
    std::size_t begin = 0, end = 0; // the line feed ends at `end`
    bool written = false, weakened = false;
  };
  auto pool = std::make_shared<std::string>();
  // Most lines are short: room for that many saves the pool's regrowth.
  pool->reserve(preamble.size() + assertions.size() * 64);
  *pool += preamble;
  std::vector<Span> spans(assertions.size());
  auto spanOf = [&](std::size_t k) -> const Span& {
    Span& s = spans.at(k);
    if (!s.written) {
      bool strict = false;
      s.begin = pool->size();
      line(*pool, assertions[k], strict);
      *pool += '\n';
      s.end = pool->size();
      s.written = true;
      s.weakened = strict;
    }
    if (s.weakened) strictOrderFlag = true;
    return s;
  };
  auto runsOf = [&](auto&& position, std::size_t count) {
    std::vector<Core::QueryText::Run> runs;
    Core::QueryText::Run run{0, preamble.size()};
    for (std::size_t i = 0; i < count; ++i) {
      const Span& s = spanOf(position(i));
      if (s.begin != run.end) {
        if (run.end > run.begin) runs.push_back(run);
        run.begin = s.begin;
      }
      run.end = s.end;
    }
    // No line feed after the last line.
    if (count > 0) --run.end;
    if (run.end > run.begin) runs.push_back(run);
    return runs;
  };
  std::vector<std::vector<Core::QueryText::Run>> runs;
  if (!queries) {
    runs.push_back(runsOf([](std::size_t i) { return i; }, assertions.size()));
  } else {
    runs.reserve(queries->size());
    for (const auto& query : *queries) runs.push_back(runsOf([&](std::size_t i) { return query[i]; }, query.size()));
  }
  // Every line is written before the pool is shared.
  const std::shared_ptr<const std::string> shared = std::move(pool);
  std::vector<Core::QueryText> texts;
  texts.reserve(runs.size());
  for (auto& r : runs) texts.push_back(Core::QueryText{shared, std::move(r)});
  return texts;
}

} // namespace Torvane::Verify::QueryFormat::Shared
