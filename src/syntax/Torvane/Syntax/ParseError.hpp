#pragma once
// The failures of reading a program or an expression: twelve kinds, in this
// order. Every kind but `RawParseError` carries the provenance of the
// offending source first. These are data: the diagnostics subsystem renders
// them; the texts here are the fields its messages print.
//
// A failure travels as a `ParseErrorException` holding the value.
#include <optional>
#include <string>
#include <variant>

#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/Provenance.hpp"

namespace Torvane::Syntax {

// The parser's own message, starting with the position it refers to
// ("Line 3, Column 7: expected ')' ...").
struct RawParseError {
  std::string message;
  friend bool operator==(const RawParseError&, const RawParseError&) = default;
};

// A signature with neither a definition nor a resource annotation. At the
// signature's name.
struct MissingDeclarationDefinition {
  Provenance provenance;
  Name name;
  friend bool operator==(const MissingDeclarationDefinition&, const MissingDeclarationDefinition&) = default;
};

// Two resource annotations on one declaration: the first two sorts, in the
// order written. At the second annotation.
struct MultipleResourceAnnotations {
  Provenance provenance;
  Name name;
  DefAbstractSort first;
  DefAbstractSort second;
  friend bool operator==(const MultipleResourceAnnotations&, const MultipleResourceAnnotations&) = default;
};

// A resource followed by a definition of the same name. At the definition's name.
struct AnnotatedDeclarationWithDefinition {
  Provenance provenance;
  Name name;
  DefAbstractSort sort;
  friend bool operator==(const AnnotatedDeclarationWithDefinition&, const AnnotatedDeclarationWithDefinition&) = default;
};

// `@property` or `@noinline` on a declaration without a definition (a
// resource, or a signature alone). At the annotation.
struct AnnotationWithoutDefinition {
  Provenance provenance;
  Name name;
  Annotation annotation;
  friend bool operator==(const AnnotationWithoutDefinition&, const AnnotationWithoutDefinition&) = default;
};

// An annotation followed by no declaration. At the annotation; the text is
// the annotation as written.
struct UnattachedAnnotation {
  Provenance provenance;
  std::string text;
  friend bool operator==(const UnattachedAnnotation&, const UnattachedAnnotation&) = default;
};

// A definition following a signature of another name: the signature's name,
// then the definition's. At the definition's name.
struct FunctionNameMismatch {
  Provenance provenance;
  Name signatureName;
  Name definitionName;
  friend bool operator==(const FunctionNameMismatch&, const FunctionNameMismatch&) = default;
};

// An option an annotation does not have: the annotation's name (without the
// `@`), the option's name and the nearest known option of that annotation,
// if it has any. At the option's name.
struct UnknownAnnotationOption {
  Provenance provenance;
  Name annotation;
  Name option;
  std::optional<Name> suggestion;
  friend bool operator==(const UnknownAnnotationOption&, const UnknownAnnotationOption&) = default;
};

// An option value that does not parse: the option's name and the value as
// written. At the value (at the `=` when the value is empty).
struct UnparsableOptionValue {
  Provenance provenance;
  Name option;
  std::string value;
  friend bool operator==(const UnparsableOptionValue&, const UnparsableOptionValue&) = default;
};

// An unknown character or operator run. At the symbol.
struct UnknownSymbol {
  Provenance provenance;
  std::string symbol;
  friend bool operator==(const UnknownSymbol&, const UnknownSymbol&) = default;
};

// A binder form without variable names (`forall . e`): the word after which
// names were expected ("forall", "exists", "foreach", "forallT" or "\").
// At that word.
struct MissingVariableNames {
  Provenance provenance;
  std::string word;
  friend bool operator==(const MissingVariableNames&, const MissingVariableNames&) = default;
};

// An order chain mixing directions (`a <= b > c`): the first two adjacent
// operators that disagree. At the whole chain.
struct ChainedOrderComparison {
  Provenance provenance;
  OrderOp first;
  OrderOp second;
  friend bool operator==(const ChainedOrderComparison&, const ChainedOrderComparison&) = default;
};

using ParseError =
    std::variant<RawParseError, MissingDeclarationDefinition, MultipleResourceAnnotations,
                 AnnotatedDeclarationWithDefinition, AnnotationWithoutDefinition, UnattachedAnnotation,
                 FunctionNameMismatch, UnknownAnnotationOption, UnparsableOptionValue, UnknownSymbol,
                 MissingVariableNames, ChainedOrderComparison>;

// A one-line developer-facing description (the exception's `what()`); users
// see the diagnostics subsystem's rendering instead.
std::string describeParseError(const ParseError& error);

class ParseErrorException : public Prelude::TorvaneException {
public:
  explicit ParseErrorException(ParseError error);
  const ParseError& error() const noexcept { return error_; }

private:
  ParseError error_;
};

[[noreturn]] void throwParseError(ParseError error);

// Raises `RawParseError` with the message prefixed by the position
// ("Line 3, Column 7: ").
[[noreturn]] void throwRawParseError(Position position, const std::string& message);

// "Line 3, Column 7".
std::string showPosition(Position position);

} // namespace Torvane::Syntax
