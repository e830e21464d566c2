#pragma once
// The one error type of the compiler.
//
// Every failure a user can meet, and every broken internal invariant, is a
// `CompileError`: an immutable payload struct of one of the kinds listed in
// Compile/Error/Kinds.def. An error is data: its payload carries the typed
// fields its message needs, and it is rendered in one place (`details`,
// Compile/Error/Message.hpp), never formatted where it is raised.
//
// Each phase declares its own payloads next to its code, with
// `TORVANE_ERROR_PAYLOAD(Name)` after the struct (in this namespace), and
// defines the two functions that macro declares: `explainError` (the
// message) and `showErrorFields` (the debug form's fields). A payload
// converts implicitly to a `CompileError`, which keeps it behind a shared
// pointer together with its kind; `get_if<T>()` gives it back by kind. So
// this library knows the list of kinds, but none of the phases' types.
//
// Raising a compile error throws `CompileErrorException`; it travels
// unchanged to the nearest handler (the driver explains it and ends the run
// with the error's exit code, 1 unless the payload chooses another).
//
// This header also holds the developer-error operations (each raises
// `DevError` with a fixed wording naming the step), the raising lookups in
// declaration and bound contexts, and `runCompileMonadSilently`.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Torvane/Compile/Prelude/Contexts.hpp"
#include "Torvane/Expr/DeBruijn.hpp"
#include "Torvane/Expr/Normalised.hpp"
#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Prelude/Logging.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/AST.hpp"
#include "Torvane/Syntax/Builtin.hpp"
#include "Torvane/Syntax/ParseError.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error {

using Torvane::Prelude::Doc;
using Syntax::Identifier;
using Syntax::Name;
using Syntax::Provenance;

using Syntax::Builtin;
template <class B>
using GluedExpr = Expr::Normalised::GluedExpr<B>;
template <class B>
using Value = Expr::Normalised::Value<B>;
template <class B>
using VBinder = Expr::Normalised::VBinder<B>;

using Torvane::Prelude::InputOrOutput;

// A declaration's identifier and where it is declared. Errors about a
// declaration carry one and are reported at its provenance.
struct DeclProvenance {
  Identifier identifier;
  Provenance provenance;
};

class CompileError;
using CompileErrorPtr = std::shared_ptr<const CompileError>;

namespace Message {

// What the user reads: a user error (provenance, problem, optional fix),
// the text of an outside component, or a developer error's document.
struct UserError {
  Provenance provenance;
  Doc problem;
  std::optional<Doc> fix;
};

struct ExternalError {
  std::string text;
};

// `UError`, `EError`, `DError`, in this order.
struct TorvaneError {
  std::variant<UserError, ExternalError, Doc> value;
};

inline TorvaneError UError(UserError e) { return TorvaneError{std::move(e)}; }
inline TorvaneError EError(ExternalError e) { return TorvaneError{std::move(e)}; }
inline TorvaneError DError(Doc d) { return TorvaneError{std::move(d)}; }

} // namespace Message

// ---- Kinds ------------------------------------------------------------------------------

// One enumerator per line of Compile/Error/Kinds.def, in that order.
enum class ErrorKind : std::size_t {
#define TORVANE_COMPILE_ERROR(Name) Name,
#include "Torvane/Compile/Error/Kinds.def"
#undef TORVANE_COMPILE_ERROR
};

// How many kinds of compile error there are.
inline constexpr std::size_t compileErrorKindCount = 0
#define TORVANE_COMPILE_ERROR(Name) +1
#include "Torvane/Compile/Error/Kinds.def"
#undef TORVANE_COMPILE_ERROR
    ;

// The kind of a payload struct; specialised by TORVANE_ERROR_PAYLOAD.
template <class T>
struct ErrorKindOf;

template <class T>
concept ErrorPayload = requires { ErrorKindOf<T>::value; };

// Declares `Name` (a struct of this namespace, declared just before) as the
// payload of the kind of the same name, and the two functions its phase
// defines: its message and its debug form's fields (each field at argument
// precedence). A user error's message has the "Error at ...\nFix: ..." frame
// (`Message::UserError`); a payload whose message has its own shape says so
// with TORVANE_ERROR_PAYLOAD_EXPLAINED_AS(Name, Message::TorvaneError).
#define TORVANE_ERROR_PAYLOAD_EXPLAINED_AS(Name, Explanation)                                                        \
  template <>                                                                                                        \
  struct ErrorKindOf<Name> {                                                                                         \
    static constexpr ErrorKind value = ErrorKind::Name;                                                              \
  };                                                                                                                 \
  Explanation explainError(const Name& e);                                                                           \
  std::vector<Torvane::Prelude::Shown> showErrorFields(const Name& e)
#define TORVANE_ERROR_PAYLOAD(Name) TORVANE_ERROR_PAYLOAD_EXPLAINED_AS(Name, Message::UserError)

// The cause a diagnosis located, erased like a payload: its explanation and
// its debug text are found, by argument-dependent lookup, as
// `explainErrorCause(const T&)` and `showErrorCause(const T&, int prec)`
// where the cause's type is declared.
class ErrorCause {
public:
  template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, ErrorCause>) && requires(const std::remove_cvref_t<T>& t) {
      { explainErrorCause(t) } -> std::convertible_to<Doc>;
      { showErrorCause(t, 0) } -> std::convertible_to<std::string>;
    }
  ErrorCause(T&& cause) : model_(std::make_shared<const Model<std::remove_cvref_t<T>>>(std::forward<T>(cause))) {}

  Doc explain() const { return model_->explain(); }
  std::string show(int prec) const { return model_->show(prec); }

private:
  struct Concept {
    virtual ~Concept() = default;
    virtual Doc explain() const = 0;
    virtual std::string show(int prec) const = 0;
  };
  template <class T>
  struct Model final : Concept {
    explicit Model(T c) : cause(std::move(c)) {}
    Doc explain() const override { return explainErrorCause(cause); }
    std::string show(int prec) const override { return showErrorCause(cause, prec); }
    T cause;
  };
  std::shared_ptr<const Concept> model_;
};

namespace detail {

// A payload behind the erasure: its kind, its address, its message and its
// debug form's fields.
class PayloadConcept {
public:
  explicit PayloadConcept(ErrorKind kind) noexcept : kind_(kind) {}
  virtual ~PayloadConcept() = default;
  ErrorKind kind() const noexcept { return kind_; }
  virtual const void* address() const noexcept = 0;
  virtual Message::TorvaneError explain() const = 0;
  virtual std::vector<Torvane::Prelude::Shown> fields() const = 0;

private:
  ErrorKind kind_;
};

template <class T>
class PayloadModel final : public PayloadConcept {
public:
  explicit PayloadModel(T value) : PayloadConcept(ErrorKindOf<T>::value), value_(std::move(value)) {}
  const void* address() const noexcept override { return &value_; }
  Message::TorvaneError explain() const override {
    auto explained = explainError(value_);
    if constexpr (std::is_same_v<decltype(explained), Message::TorvaneError>)
      return explained;
    else
      return Message::UError(std::move(explained));
  }
  std::vector<Torvane::Prelude::Shown> fields() const override { return showErrorFields(value_); }

private:
  T value_;
};

} // namespace detail

class CompileError {
public:
  // Any payload.
  template <class T>
    requires ErrorPayload<std::remove_cvref_t<T>>
  CompileError(T&& payload)
      : payload_(std::make_shared<const detail::PayloadModel<std::remove_cvref_t<T>>>(std::forward<T>(payload))) {}

  ErrorKind kind() const noexcept { return payload_->kind(); }
  // The kind's position in Kinds.def (0 = `DevError`).
  std::size_t index() const noexcept { return static_cast<std::size_t>(payload_->kind()); }
  // The payload when it is of type T, else null.
  template <class T>
  const T* get_if() const noexcept {
    if (payload_->kind() != ErrorKindOf<T>::value) return nullptr;
    return static_cast<const T*>(payload_->address());
  }
  // The payload's message (see `details`).
  Message::TorvaneError explain() const { return payload_->explain(); }
  // The payload's debug fields (see `showCompileError`).
  std::vector<Torvane::Prelude::Shown> fields() const { return payload_->fields(); }

private:
  std::shared_ptr<const detail::PayloadConcept> payload_;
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

// ---- Developer and parse errors ---------------------------------------------

// A broken internal invariant; the document names the step.
struct DevError {
  Doc message;
};
TORVANE_ERROR_PAYLOAD_EXPLAINED_AS(DevError, Message::TorvaneError);

// A failure of the parser or the elaborator.
struct ParseError {
  Syntax::ParseError error;
};
TORVANE_ERROR_PAYLOAD_EXPLAINED_AS(ParseError, Message::TorvaneError);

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
