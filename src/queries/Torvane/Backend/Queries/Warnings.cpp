/*
 * Builds the text shown to the user for each warning of query compilation. Every overload takes
 * the plain data of one warning and returns a document, leaving layout and output to the caller.
 * Sentences are assembled from fragments that hsep joins with single spaces, so the fragments
 * carry no spaces at their ends.
 */
#include "Torvane/Backend/Queries/Warnings.hpp"

#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"

namespace Torvane::Compile::Warning {

using namespace Torvane::Prelude;
namespace Variable = Backend::Queries::Variable;

Doc explainWarning(const ResortingtoFMElimination& w) {
  std::vector<Doc> variables;
  // The variables come from an ordered set, so the message lists them without duplicates and in
  // the same order each time, user variables before network variables.
  for (const Variable::MixedVariable& v : w.variables) variables.push_back(squotes(Variable::prettyMixedVariable(v)));
  // Switches both the noun and the verb: one variable reads "variable 'x' is", while two read
  // "variables" and "are". An empty set would take the plural form.
  const bool one = variables.size() == 1;
  return hsep({"In property", squotes(pretty(w.property)), "the quantified", one ? "variable" : "variables",
               commaSep(variables), one ? "is" : "are",
               "not always directly related to the input or output of a network.",
               "This is frequently indicative of a bug in the specification."});
}

Doc explainWarning(const TrivialProperty& w) {
  return hsep({"The property", squotes(Verify::Core::prettyPropertyAddress(w.address)), "was found to be",
               pretty(w.value),
               "without needing to call the verifier. This usually indicates a fault with either the",
               "specification or any external datasets used."});
}

Doc explainWarning(const UnsoundStrictOrderConversion& w) {
  // The issue number is appended directly to the tracker's address with no separator, so that
  // address has to end with whatever must come before the number.
  const std::string issue = std::string(Error::Message::issueTrackerURL()) +
                            std::to_string(Error::Message::strictInequalityIssue);
  Doc first = hsep({"While compiling property", squotes(pretty(w.property)),
                    "at least one of the generated SAT problems generated was found",
                    "to contain a strict inequality (i.e. constraints of the form 'x < y').", "Unfortunately the",
                    Verify::QueryFormat::Core::prettyQueryFormatID(w.format), "only supports non-strict",
                    "inequalities (i.e. constraints of the form 'x <= y')."});
  Doc second = hsep({"In order to provide support, Torvane has automatically converted the",
                     "strict inequalities to non-strict inequalites.",
                     "This is not sound, but errors will be at most the floating point epsilon",
                     "used by the verifier, which is usually very small (e.g. 1e-9).",
                     "However, this may lead to unexpected behaviour (e.g. loss of the law of excluded middle)."});
  Doc third = hsep({"See", pretty(issue), "for further details."});
  // Two line breaks between paragraphs leave an empty line; a single one would only start a new
  // line.
  return first + line() + line() + second + line() + line() + third;
}

} // namespace Torvane::Compile::Warning
