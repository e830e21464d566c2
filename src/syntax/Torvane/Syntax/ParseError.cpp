/*
 * Renders a `ParseError` as one line of text and throws it wrapped in an exception. A raw error
 * has its position written into the message when it is raised, while the other kinds get theirs
 * from their provenance when they are described. `throwRawParseError` goes through
 * `throwParseError`, and the exception builds its `what()` text once, on construction, keeping the
 * value beside it.
 */
#include "Torvane/Syntax/ParseError.hpp"

#include <utility>

namespace Torvane::Syntax {
namespace {

// Shows just the start, so an error spanning a whole chain is placed at its first character.
std::string showRangeShort(const Provenance& p) {
  return showPosition(p.range.start);
}

std::string sortWord(const DefAbstractSort& s) {
  switch (s.kind()) {
  case DefAbstractSort::Kind::NetworkDef: return "network";
  case DefAbstractSort::Kind::DatasetDef: return "dataset";
  case DefAbstractSort::Kind::ParameterDef: return "parameter";
  case DefAbstractSort::Kind::PostulateDef: return "postulate";
  }
  // Reached only if `kind()` yields a value outside the cases above.
  return "?";
}

// Any value other than `AnnProperty` reads as "@noinline", so a further annotation kind would need
// its own branch here.
std::string annotationWord(Annotation a) { return a == Annotation::AnnProperty ? "@property" : "@noinline"; }

} // namespace

std::string showPosition(Position position) {
  return "Line " + std::to_string(position.posLine) + ", Column " + std::to_string(position.posColumn);
}

std::string describeParseError(const ParseError& error) {
  // `std::visit` needs an overload for each alternative, so a kind added to the variant without
  // one here does not compile.
  struct Describe {
    // Adds no position: a message from `throwRawParseError` already starts with one.
    std::string operator()(const RawParseError& e) const { return e.message; }
    std::string operator()(const MissingDeclarationDefinition& e) const {
      return showRangeShort(e.provenance) + ": no definition provided for the declaration '" + e.name + "'";
    }
    std::string operator()(const MultipleResourceAnnotations& e) const {
      return showRangeShort(e.provenance) + ": '" + e.name + "' is annotated both as " + sortWord(e.first) +
             " and as " + sortWord(e.second);
    }
    std::string operator()(const AnnotatedDeclarationWithDefinition& e) const {
      return showRangeShort(e.provenance) + ": the " + sortWord(e.sort) + " '" + e.name + "' has a definition";
    }
    std::string operator()(const AnnotationWithoutDefinition& e) const {
      return showRangeShort(e.provenance) + ": " + annotationWord(e.annotation) + " on '" + e.name +
             "', which has no definition";
    }
    std::string operator()(const UnattachedAnnotation& e) const {
      return showRangeShort(e.provenance) + ": unattached annotation '" + e.text + "'";
    }
    std::string operator()(const FunctionNameMismatch& e) const {
      return showRangeShort(e.provenance) + ": the definition '" + e.definitionName +
             "' follows the signature of '" + e.signatureName + "'";
    }
    std::string operator()(const UnknownAnnotationOption& e) const {
      // The suggestion is left out of this text; handlers can read it through `error()`.
      return showRangeShort(e.provenance) + ": unknown option '" + e.option + "' for '" + e.annotation + "'";
    }
    std::string operator()(const UnparsableOptionValue& e) const {
      return showRangeShort(e.provenance) + ": unparsable value '" + e.value + "' for option '" + e.option + "'";
    }
    std::string operator()(const UnknownSymbol& e) const {
      return showRangeShort(e.provenance) + ": unknown symbol '" + e.symbol + "'";
    }
    std::string operator()(const MissingVariableNames& e) const {
      return showRangeShort(e.provenance) + ": expected variable names after '" + e.word + "'";
    }
    std::string operator()(const ChainedOrderComparison& e) const {
      return showRangeShort(e.provenance) + ": cannot chain '" + prettyOrderOp(e.first) + "' and '" +
             prettyOrderOp(e.second) + "'";
    }
  };
  return std::visit(Describe{}, error);
}

// The base is initialised before `error_`, so the description reads `error` before it is moved
// from.
ParseErrorException::ParseErrorException(ParseError error)
    : Prelude::TorvaneException("parse error: " + describeParseError(error)), error_(std::move(error)) {}

void throwParseError(ParseError error) { throw ParseErrorException(std::move(error)); }

void throwRawParseError(Position position, const std::string& message) {
  throwParseError(RawParseError{showPosition(position) + ": " + message});
}

} // namespace Torvane::Syntax
