/*
 * Turns compile errors into the documents a user reads and holds wording shared by several
 * messages. `details` asks the payload for its explanation, and `prettyTorvaneError` then picks
 * the layout by the kind of explanation: a framed user error, plain outside text or a bare
 * document. The fragments further down only build text and keep no state.
 */
#include "Torvane/Compile/Error/Message.hpp"

#include "Torvane/Compile/Error/Message/Branches.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error::Message {

using namespace Torvane::Prelude;

std::string_view issueTrackerURL() noexcept { return "https://github.com/torvane-lang/torvane/issues/"; }

// ---- The frame ------------------------------------------------------------------------

namespace {

struct TorvaneErrorPrinter {
  Doc operator()(const UserError& e) const {
    Doc doc = Doc("Error at") + " " + Syntax::prettyProvenance(e.provenance) + ":" + " " + e.problem;
    // Without a fix, no line break is added either, so the message ends with the problem.
    if (e.fix) doc = doc + line() + "Fix:" + " " + *e.fix;
    // Annotations are stripped last, so those inside the problem and the fix go as well.
    return unAnnotate(doc);
  }
  Doc operator()(const ExternalError& e) const { return pretty(e.text); }
  Doc operator()(const Doc& d) const { return unAnnotate(d); }
};

} // namespace

TorvaneError details(const CompileError& error) { return error.explain(); }

Doc prettyTorvaneError(const TorvaneError& error) { return std::visit(TorvaneErrorPrinter{}, error.value); }

Doc prettyTorvaneErrors(const std::vector<TorvaneError>& errors) {
  std::vector<Doc> docs;
  docs.reserve(errors.size());
  for (const TorvaneError& e : errors) docs.push_back(prettyTorvaneError(e));
  return prettyList(docs);
}

Doc prettyCompileError(const CompileError& error) { return prettyTorvaneError(details(error)); }

// ---- Shared fragments -----------------------------------------------------------------

Doc quotedIdentifierName(const Identifier& identifier) { return squotes(pretty(identifier.name)); }

Doc allowedNetworkTypesNote() {
  // The leading `Doc` makes each `+` join documents, since two string literals cannot be added.
  return Doc("Only networks of the following types are allowed:") + line() +
         indent(2, "Tensor Rat [a_1, ..., a_n] -> Tensor Rat [b_1, ..., b_n]") + line() +
         "where 'a_i' and 'b_i' are all constants.";
}

std::string fileNameOf(const std::string& filePath) {
  const std::size_t slash = filePath.find_last_of('/');
  // "a/b.txt" gives "b.txt", a path without a slash comes back whole, and one ending in a slash
  // gives an empty string. Backslashes do not count as separators.
  return slash == std::string::npos ? filePath : filePath.substr(slash + 1);
}

Doc limitationNote() {
  return "This is a limitation of the current implementation rather than a fundamental problem.";
}

Doc openIssuePointer() {
  return limitationNote() + " " + "If you would like this to be fixed, please open an issue at" + " " +
         squotes(pretty(issueTrackerURL()));
}

Doc commentOnIssuePointer(std::int64_t issue) {
  // Relies on the tracker address ending in a slash: issue 74 simply appends "74".
  return limitationNote() + " " + "If you would like this to be fixed, please comment at" + " " +
         squotes(pretty(std::string(issueTrackerURL()) + std::to_string(issue))) + ".";
}

Doc discussSupportPointer() {
  return Doc(", or open an issue on Github (") + pretty(issueTrackerURL()) + ") to discuss adding support.";
}

} // namespace Torvane::Compile::Error::Message

namespace Torvane::Compile::Error {

// Developer errors are shown as built, parse errors by their kind.
Message::TorvaneError explainError(const DevError& e) { return Message::DError(e.message); }
// The parse error's own alternative decides the shape of the result, so it is returned without
// adding a frame here.
Message::TorvaneError explainError(const ParseError& e) { return Message::detail::explainParseError(e.error); }

} // namespace Torvane::Compile::Error
