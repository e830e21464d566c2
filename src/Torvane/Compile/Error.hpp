#pragma once
// The one error type of the compiler.
//
// Every failure a user can meet, and every broken internal invariant, is one
// of the alternatives of `CompileError`, listed in Compile/Error/Kinds.def. An error is
// data: it carries the typed fields its message needs, and it is rendered in
// one place (`details`, Compile/Error/Message.hpp), never formatted where it
// is raised. Fields are immutable values that may be copied and shared
// freely; an error may nest another (`UnsupportedAlternatingQuantifiers`,
// `UnsupportedNonLinearConstraint`).
//
// Raising a compile error throws `CompileErrorException`; it travels
// unchanged to the nearest handler (the driver explains it and ends the run
// with exit code 1).
//
// This header also holds the developer-error operations (each raises
// `DevError` with a fixed wording naming the step), the raising lookups in
// declaration and bound contexts, and `runCompileMonadSilently`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Backend/Prelude.hpp"
#include "Torvane/Backend/Queries/Error/Linearity/Core.hpp"
#include "Torvane/Backend/Queries/Error/Polarity/Core.hpp"
#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Compile/Type/Core.hpp"
#include "Torvane/Compile/Type/Subsystem/Standard/Core.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Resource.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/ParseError.hpp"
#include "Torvane/Syntax/Print.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"

namespace Torvane::Compile::Error {

using Torvane::Prelude::Doc;
using Syntax::Identifier;
using Syntax::Name;
using Syntax::Provenance;

using StandardTypingBuiltin = Type::Subsystem::Standard::Core::StandardTypingBuiltin;
using Syntax::Builtin;
template <class B>
using GluedExpr = Expr::Normalised::GluedExpr<B>;
template <class B>
using Value = Expr::Normalised::Value<B>;
template <class B>
using VBinder = Expr::Normalised::VBinder<B>;

using Backend::Prelude::DifferentiableLogicID;
using Backend::Prelude::ITP;
using Torvane::Prelude::InputOrOutput;
using Resource::ExternalResource;
using Verify::QueryFormat::Core::QueryFormatID;

// A declaration's identifier and where it is declared. Errors about a
// declaration carry one and are reported at its provenance.
struct DeclProvenance {
  Identifier identifier;
  Provenance provenance;
};

class CompileError;
using CompileErrorPtr = std::shared_ptr<const CompileError>;

namespace Message {
struct UserError;
}

// A typing failure together with its builtin set's printing and
// standard-data capabilities, erased: the messages print the builtins of
// whichever typing system raised it without knowing which one that was.
// Made by `mkTypingError` (Compile/Error/TypingError.hpp).
class TypingErrorHolder {
public:
  virtual ~TypingErrorHolder() = default;
  // The user-facing explanation of the failure.
  virtual Message::UserError explain() const = 0;
  // The failure's debug text form (the capabilities are not shown).
  virtual std::string show(int prec) const = 0;
};

// ---- Developer and parse errors ---------------------------------------------

// A broken internal invariant; the document names the step.
struct DevError {
  Doc message;
};
// A failure of the parser or the elaborator.
struct ParseError {
  Syntax::ParseError error;
};

// ---- Declarations and scope ---------------------------------------------------

// A declaration asked for (--declaration) that the specification lacks.
struct InvalidPrunedName {
  Name name;
};
// A name that is not in scope, where it is used.
struct UnboundName {
  Provenance provenance;
  Name name;
};
// A later declaration reusing a name; the declaration already in scope.
struct DeclarationDeclarationShadowing {
  Provenance provenance;
  Name name;
  Identifier existing;
};
// A local variable bearing the name of a declaration.
struct DeclarationBoundShadowing {
  Provenance provenance;
  Name name;
};

// ---- Typing ----------------------------------------------------------------------

// A hole whose type could not be resolved.
struct UnresolvedHole {
  Provenance provenance;
  Name name;
};
// A failure of the type checker, over the builtin set of the typing
// system that was checking.
struct TypingError {
  std::shared_ptr<const TypingErrorHolder> error;  // never null
};
// The meta-variables left unsolved when a declaration's checking ends
// (never empty), each with its provenance.
struct UnsolvedMetas {
  std::vector<std::pair<Syntax::MetaID, Provenance>> metas;
};
// An irrelevant variable used in a relevant position.
struct RelevantUseOfIrrelevantVariable {
  Provenance provenance;
  Name name;
};

// ---- Resource files and values ----------------------------------------------------

// No file or value was given for a resource.
struct ResourceNotProvided {
  DeclProvenance decl;
  ExternalResource kind;
};
// Reading the resource's file failed; the failure's description.
struct ResourceIOError {
  DeclProvenance decl;
  ExternalResource kind;
  std::string ioError;
};
// The file given has an unsupported format (its extension).
struct UnsupportedResourceFormat {
  DeclProvenance decl;
  ExternalResource kind;
  std::string format;
};
// The contents of the named file failed to parse.
struct UnableToParseResource {
  DeclProvenance decl;
  ExternalResource kind;
  std::string file;
};

// ---- Types of network and dataset declarations (standard typing system) -----

// 14.
struct NetworkTypeIsNotAFunction {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};
// The input or output type that is not a tensor type.
struct NetworkTypeIsNotOverTensors {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
  Value<StandardTypingBuiltin> offendingType;
  InputOrOutput io;
};
// A non-explicit binder of the network's function type; reported there.
struct NetworkTypeHasNonExplicitArguments {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
  VBinder<StandardTypingBuiltin> binder;
};
// The unsupported element type.
struct NetworkTypeHasUnsupportedElementType {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
  Value<StandardTypingBuiltin> elementType;
  InputOrOutput io;
};
// 18.
struct DatasetTypeUnsupportedContainer {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};
// The unsupported element type.
struct DatasetTypeUnsupportedElement {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
  Value<StandardTypingBuiltin> elementType;
};

// ---- Dataset contents (file paths as the user gave them) ----------------------

// A dimension size that is not a constant.
struct DatasetVariableSizeTensor {
  DeclProvenance decl;
  GluedExpr<Builtin> type;
  Value<Builtin> size;
};
// The specification's size of a dimension, the size in the file, all
// dimension sizes, and those from the mismatching dimension on.
struct DatasetDimensionSizeMismatch {
  DeclProvenance decl;
  std::string file;
  std::int64_t expectedSize;
  std::int64_t actualSize;
  std::vector<std::int64_t> allDimensions;
  std::vector<std::int64_t> remainingDimensions;
};
// The declared type and the dimension sizes found in the file.
struct DatasetDimensionsMismatch {
  DeclProvenance decl;
  std::string file;
  GluedExpr<Builtin> type;
  std::vector<std::int64_t> fileDimensions;
};
// The expected element type and the one found in the file.
struct DatasetTypeMismatch {
  DeclProvenance decl;
  std::string file;
  GluedExpr<Builtin> type;
  Value<Builtin> expectedType;
  Value<Builtin> actualType;
};
// A value found that is not below the size of the `Index` type.
struct DatasetInvalidIndex {
  DeclProvenance decl;
  std::string file;
  std::int64_t value;
  std::int64_t size;
};
// A negative value where natural numbers are expected.
struct DatasetInvalidNat {
  DeclProvenance decl;
  std::string file;
  std::int64_t value;
};

// ---- Parameters, inferable parameters and properties ----------------------------

// (standard typing system)
struct ParameterTypeUnsupported {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};
// An index type whose size is not a known constant.
struct ParameterTypeVariableSizeIndex {
  DeclProvenance decl;
  GluedExpr<Builtin> type;
};
// The inferable parameter used as the size of the index type.
struct ParameterTypeInferableParameterIndex {
  DeclProvenance decl;
  Identifier parameter;
};
// The value as given and the type it was to be read as.
struct ParameterValueUnparsable {
  DeclProvenance decl;
  std::string value;
  Syntax::BuiltinType type;
};
// The value given and the size of the index type.
struct ParameterValueInvalidIndex {
  DeclProvenance decl;
  std::int64_t value;
  std::int64_t size;
};
// The negative value given for a natural number.
struct ParameterValueInvalidNat {
  DeclProvenance decl;
  std::int64_t value;
};
// (standard typing system) The declared type, which is not `Nat`.
struct InferableParameterTypeUnsupported {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};
// One inference of an inferable parameter: the resource declaration it was
// inferred from, its kind and the value.
struct InferableParameterInference {
  DeclProvenance decl;
  ExternalResource kind;
  std::int64_t value;
};
// Two inferences that disagree, in the order the message names them;
// reported at the second.
struct InferableParameterContradictory {
  Identifier parameter;
  InferableParameterInference first;
  InferableParameterInference second;
};
// An inferable parameter that no resource determines.
struct InferableParameterUninferrable {
  DeclProvenance decl;
};
// (standard typing system)
struct PropertyTypeUnsupported {
  DeclProvenance decl;
  GluedExpr<StandardTypingBuiltin> type;
};

// ---- Sizes in network types -------------------------------------------------------

// A tensor size that is not a constant.
struct NetworkTypeHasVariableSizeTensor {
  DeclProvenance decl;
  GluedExpr<Builtin> type;
  Value<Builtin> size;
  InputOrOutput io;
};
// The inferable parameter used as a tensor size.
struct NetworkTypeHasImplicitSizeTensor {
  DeclProvenance decl;
  GluedExpr<Builtin> type;
  Identifier parameter;
  InputOrOutput io;
};
// The file given for a network is no ONNX model with one input and one
// output of known rank; the reason completes "the file ...".
struct NetworkFileInvalid {
  DeclProvenance decl;
  std::string file;
  std::string reason;
};
// The input or output of the network in its file has a shape the
// declaration does not allow: the declared dimensions and the file's shape
// as printed (dimensions given by name appear by their names).
struct NetworkFileShapeMismatch {
  DeclProvenance decl;
  std::string file;
  InputOrOutput io;
  std::vector<std::int64_t> declaredDimensions;
  std::string fileShape;
};

// ---- Query compilation and backends -------------------------------------------------

// There is no property to compile.
struct NoPropertiesFound {};
// A property containing a disequality the format cannot express.
struct UnsupportedInequality {
  QueryFormatID format;
  DeclProvenance property;
};
// An equality over a type variable, where it is used.
struct UnsupportedPolymorphicEquality {
  ITP itp;
  Provenance provenance;
  Name typeVariable;
};
// A property that after normalisation applies no network.
struct NoNetworkUsedInProperty {
  DeclProvenance property;
};
// A quantified variable of a type the format does not support.
struct UnsupportedVariableType {
  QueryFormatID format;
  Identifier property;
  Provenance provenance;
  Name variable;
  Value<Builtin> elementType;
  Value<Builtin> variableType;
  std::vector<Builtin> supportedTypes;
};
// The cause of an alternation: the outer quantifier, its provenance and the
// polarity provenance of the inner quantifier that alternates with it.
struct AlternatingQuantifiersCause {
  Syntax::Quantifier outer;
  Provenance outerProvenance;
  Backend::Queries::Error::Polarity::Core::PolarityProvenance inner;
};
// The error raised while locating the cause, or the cause.
struct UnsupportedAlternatingQuantifiers {
  QueryFormatID format;
  DeclProvenance property;
  std::variant<CompileErrorPtr, AlternatingQuantifiersCause> cause;
};
// The error raised while locating the cause, or the cause.
struct UnsupportedNonLinearConstraint {
  QueryFormatID format;
  DeclProvenance property;
  std::variant<CompileErrorPtr, Backend::Queries::Error::Linearity::Core::NonLinearitySource> cause;
};
// A negation that the logic cannot push inwards.
struct UnsupportedNegatedOperation {
  DifferentiableLogicID logic;
  Provenance provenance;
};
// A conditional in a declaration compiled to a loss function.
struct UnsupportedIfOperation {
  DeclProvenance decl;
  Provenance provenance;
};
// The name that several quantified variables of the property bear.
struct DuplicateQuantifierNames {
  DeclProvenance property;
  Name name;
};
// The polarity constraint that found a quantifier in the condition of
// an `if`; reported at its creation provenance.
struct QuantifiedIfCondition {
  Type::Core::ConstraintContext<Backend::Queries::Error::Polarity::Core::PolarityBuiltin> context;
};
// Two declarations that the Agda module would define under one name (a
// predicate is capitalised there): the earlier declaration, the later one
// and the name they share in Agda.
struct AgdaNameClash {
  DeclProvenance first;
  DeclProvenance second;
  Name agdaName;
};
// A declaration, or a variable bound in one, named by a reserved word of
// Agda: the declaration, the variable's binder when it is one (else none),
// and the name.
struct AgdaReservedName {
  DeclProvenance decl;
  std::optional<Provenance> binder;
  Name name;
};

namespace detail {
// The variant of the listed kinds: the list ends with a marker that is
// dropped, so every line of Kinds.def can end with a comma.
struct EndOfErrorKinds {};
template <class Acc, class... Ts>
struct ErrorKindVariant;
template <class... As>
struct ErrorKindVariant<std::variant<As...>, EndOfErrorKinds> {
  using type = std::variant<As...>;
};
template <class... As, class T, class... Ts>
struct ErrorKindVariant<std::variant<As...>, T, Ts...> {
  using type = typename ErrorKindVariant<std::variant<As..., T>, Ts...>::type;
};
} // namespace detail

// One alternative per line of Compile/Error/Kinds.def, in that order.
using CompileErrorVariant = detail::ErrorKindVariant<std::variant<>,
#define TORVANE_COMPILE_ERROR(Name) Name,
#include "Torvane/Compile/Error/Kinds.def"
#undef TORVANE_COMPILE_ERROR
                                                     detail::EndOfErrorKinds>::type;

// How many kinds of compile error there are.
inline constexpr std::size_t compileErrorKindCount = std::variant_size_v<CompileErrorVariant>;

class CompileError {
public:
  // Any of the alternatives.
  template <class T>
    requires std::is_constructible_v<CompileErrorVariant, T&&> &&
             (!std::is_same_v<std::remove_cvref_t<T>, CompileError>)
  CompileError(T&& alternative) : value_(std::forward<T>(alternative)) {}

  const CompileErrorVariant& value() const noexcept { return value_; }
  // The alternative's position in Kinds.def (0 = `DevError`).
  std::size_t index() const noexcept { return value_.index(); }
  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&value_);
  }
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(std::forward<F>(f), value_);
  }

private:
  CompileErrorVariant value_;
};

// The constructor's name, e.g. "UnboundName".
std::string_view constructorName(const CompileError& error) noexcept;
// The constructor names of every kind, in the order of Kinds.def.
const std::array<std::string_view, compileErrorKindCount>& compileErrorKindNames() noexcept;

// The debug text form: the constructor's name, then each field at argument
// precedence after one space (a provenance shows as nothing); the whole in
// parentheses at argument precedence (prec > 10) unless the constructor has
// no fields.
std::string showCompileError(const CompileError& error, int prec = 0);

inline CompileErrorPtr shareCompileError(CompileError error) {
  return std::make_shared<const CompileError>(std::move(error));
}

// ---- Raising -------------------------------------------------------------------------

// A raised compile error. `what()` names the constructor; the user-facing
// text is `details` of `error()`.
class CompileErrorException : public Torvane::Prelude::TorvaneException {
public:
  explicit CompileErrorException(CompileError error);
  const CompileError& error() const noexcept { return error_; }

private:
  CompileError error_;
};

[[noreturn]] void throwCompileError(CompileError error);

// ---- Developer errors ------------------------------------------------------------------
// `pass` names the step, as a lower-case phrase that reads after "during"
// ("unquoting", "linear satisfaction problem"); `expr` shows the offending
// expression or names its form ("Lam").

// "encountered unexpected expression 'expr' during pass."
Doc unexpectedExpr(const Doc& pass, const Doc& expr);

[[noreturn]] void compilerDeveloperError(const Doc& message);
[[noreturn]] void unexpectedExprError(const Doc& pass, const Doc& expr);
// ... "We should have normalised this out."
[[noreturn]] void normalisationError(const Doc& pass, const Doc& expr);
// ... "We should not be processing types."
[[noreturn]] void unexpectedTypeInExprError(const Doc& pass, const Doc& expr);
// ... "This is ill-typed."
[[noreturn]] void illTypedError(const Doc& pass, const Doc& expr);
// ... "Should not be present as explicit arguments"
[[noreturn]] void visibilityError(const Doc& pass, const Doc& expr);
// ... "We should have resolved this during type-checking."
[[noreturn]] void resolutionError(const Doc& pass, const Doc& expr);
// ... "This should already have been caught by the following cases: [c1, c2]"
[[noreturn]] void caseError(const Doc& pass, const Doc& expr, const std::vector<Doc>& cases);
// "Internal scoping error during pass: declaration 'x' not found in scope..."
[[noreturn]] void internalScopingError(const Doc& pass, const Identifier& identifier);
// "Internal scoping error during pass: the bound context of length 'n' is
// smaller than the found DB index 𝓲i"
[[noreturn]] void outOfBoundsError(const Doc& pass, std::size_t contextLength, Expr::DeBruijn::Ix ix);

// ---- Raising lookups ------------------------------------------------------------------

// The entry of the identifier in a declaration context (any map keyed by
// `Identifier`); a missing identifier is `internalScopingError`.
template <class DeclCtx>
const auto& lookupInDeclCtx(const Doc& pass, const Identifier& identifier, const DeclCtx& ctx) {
  auto it = ctx.find(identifier);
  if (it == ctx.end()) internalScopingError(pass, identifier);
  return it->second;
}

// The entry at position ix of a bound context (a `BoundCtx` or a vector,
// innermost binder first); a negative index or one not below the length is
// `outOfBoundsError`.
template <class BoundCtx>
const auto& lookupIxInBoundCtx(const Doc& pass, Expr::DeBruijn::Ix ix, const BoundCtx& ctx) {
  const auto* entry = Compile::Prelude::Contexts::lookupIx(ctx, ix);
  if (!entry) outOfBoundsError(pass, ctx.size(), ix);
  return *entry;
}

// The entry of level lv, at index length - lv - 1.
template <class BoundCtx>
const auto& lookupLvInBoundCtx(const Doc& pass, Expr::DeBruijn::Lv lv, const BoundCtx& ctx) {
  const auto length = static_cast<std::int64_t>(ctx.size());
  const std::int64_t index = static_cast<std::int64_t>(static_cast<std::uint64_t>(length) -
                                                       static_cast<std::uint64_t>(lv.unLv()) - 1U);
  return lookupIxInBoundCtx(pass, Expr::DeBruijn::Ix(index), ctx);
}

// ---- Running where no error can be reported ---------------------------------------

// The text of the developer error that ends the program when `m` fails:
// "Error thrown while <description>: <the error's debug text>".
Doc silentRunFailure(const Doc& description, const CompileError& error);

// Runs `m(logger)` with a logger that discards every record (level
// NoDetail, call depth 0) and returns its value. A compile error raised
// inside is not returned: it ends the program with the developer error of
// `silentRunFailure`.
template <class F>
decltype(auto) runCompileMonadSilently(const Doc& description, F&& m) {
  try {
    return Torvane::Prelude::runSilentLogger(std::forward<F>(m));
  } catch (const CompileErrorException& e) {
    Syntax::developerError(silentRunFailure(description, e.error()));
  }
}

} // namespace Torvane::Compile::Error
