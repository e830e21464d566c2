#pragma once
// The vocabulary shared by the command line, the modes and the diagnostics:
// typing systems, interactive theorem provers, differentiable logics and
// compilation targets, with their shown, printed and read forms; and the two
// routines through which every generated result is written.
//
// The vocabulary is header-only, so that the diagnostics can print targets
// without linking the driver; keep this header free of heavy dependencies.
//
// The enumerations list their constructors in declaration order; that order
// is the enumeration order (numbers from 0), and the command line lists the
// values of a type in it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Torvane/Prelude/Doc.hpp"
#include "Torvane/Prelude/Exception.hpp"
#include "Torvane/Verify/QueryFormat/Core.hpp"
#include "Torvane/Verify/Verifier/Core.hpp"

namespace Torvane::Prelude {
struct ExternalOutputFormat;
class Logger;
} // namespace Torvane::Prelude

namespace Torvane::Backend::Prelude {

using Torvane::Verify::QueryFormat::Core::QueryFormatID;
using Torvane::Verify::Verifier::Core::VerifierID;

// The typing system under which `check` runs.
enum class TypingSystem : std::uint8_t { Standard, Polarity, Linearity };

// The interactive theorem provers of `export` and of the ITP target.
enum class ITP : std::uint8_t { Agda };

// The differentiable logics of the loss-function target.
enum class DifferentiableLogicID : std::uint8_t {
  TorvaneLoss,
  DL2Loss,
  GodelLoss,
  LukasiewiczLoss,
  ProductLoss,
  YagerLoss,
  STLLoss
};

// ---- Enumerations -------------------------------------------------------------

namespace detail {

// The type name and the constructor names of an enumeration, in declaration
// order.
template <class E>
struct EnumInfo;

template <>
struct EnumInfo<TypingSystem> {
  static constexpr std::string_view name = "TypingSystem";
  static constexpr std::array<std::string_view, 3> names = {"Standard", "Polarity", "Linearity"};
};
template <>
struct EnumInfo<ITP> {
  static constexpr std::string_view name = "ITP";
  static constexpr std::array<std::string_view, 1> names = {"Agda"};
};
template <>
struct EnumInfo<DifferentiableLogicID> {
  static constexpr std::string_view name = "DifferentiableLogicID";
  static constexpr std::array<std::string_view, 7> names = {
      "TorvaneLoss", "DL2Loss", "GodelLoss", "LukasiewiczLoss", "ProductLoss", "YagerLoss", "STLLoss"};
};
template <>
struct EnumInfo<QueryFormatID> {
  static constexpr std::string_view name = "QueryFormatID";
  static constexpr std::array<std::string_view, 2> names = {"MarabouQueries", "VNNLibQueries"};
};
template <>
struct EnumInfo<VerifierID> {
  static constexpr std::string_view name = "VerifierID";
  static constexpr std::array<std::string_view, 1> names = {"Marabou"};
};

[[noreturn]] inline void enumerationRangeError(std::string_view typeName, std::int64_t n, std::int64_t last) {
  throw Torvane::Prelude::DeveloperError("toEnum{" + std::string(typeName) + "}: tag (" + std::to_string(n) +
                                         ") is outside of enumeration's range (0," + std::to_string(last) + ")");
}

[[noreturn]] inline void enumerationEndError(std::string_view typeName, bool successor) {
  if (successor)
    throw Torvane::Prelude::DeveloperError("succ{" + std::string(typeName) +
                                           "}: tried to take `succ' of last tag in enumeration");
  throw Torvane::Prelude::DeveloperError("pred{" + std::string(typeName) +
                                         "}: tried to take `pred' of first tag in enumeration");
}

// Reads one of the names, optionally in balanced parentheses with blanks
// around them: the index of the name and the unread rest.
std::optional<std::pair<std::size_t, std::string_view>> readsName(std::string_view text,
                                                                  const std::string_view* names,
                                                                  std::size_t count);

} // namespace detail

// The constructor name; never parenthesised.
template <class E>
constexpr std::string_view showEnum(E value) noexcept {
  return detail::EnumInfo<E>::names[static_cast<std::size_t>(value)];
}

// Every value, from the lowest to the highest bound.
template <class E>
constexpr auto allValues() noexcept {
  constexpr std::size_t n = detail::EnumInfo<E>::names.size();
  std::array<E, n> values{};
  for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<E>(i);
  return values;
}

// The value numbered n (from 0); a number outside the range is a
// programming error naming the type, the number and the range.
template <class E>
E toEnum(std::int64_t n) {
  const auto last = static_cast<std::int64_t>(detail::EnumInfo<E>::names.size()) - 1;
  if (n < 0 || n > last) detail::enumerationRangeError(detail::EnumInfo<E>::name, n, last);
  return static_cast<E>(n);
}

// The next value; the successor of the last value is a programming error.
template <class E>
E succEnum(E value) {
  const auto i = static_cast<std::size_t>(value);
  if (i + 1 >= detail::EnumInfo<E>::names.size()) detail::enumerationEndError(detail::EnumInfo<E>::name, true);
  return static_cast<E>(i + 1);
}

// The previous value; the predecessor of the first value is a programming
// error.
template <class E>
E predEnum(E value) {
  const auto i = static_cast<std::size_t>(value);
  if (i == 0) detail::enumerationEndError(detail::EnumInfo<E>::name, false);
  return static_cast<E>(i - 1);
}

// The standard reading of an enumeration: blanks, then the constructor name
// as a whole word (case-sensitive), optionally enclosed in one or more pairs
// of parentheses with blanks allowed around them. Gives the value and the
// unread rest of the text.
template <class E>
std::optional<std::pair<E, std::string_view>> readsEnum(std::string_view text) {
  const auto& names = detail::EnumInfo<E>::names;
  auto found = detail::readsName(text, names.data(), names.size());
  if (!found) return std::nullopt;
  return std::pair<E, std::string_view>(static_cast<E>(found->first), found->second);
}

// The standard reading of a whole text: only blanks may follow the name.
template <class E>
std::optional<E> readEnum(std::string_view text) {
  auto found = readsEnum<E>(text);
  if (!found || found->second.find_first_not_of(" \t\n\r\f\v") != std::string_view::npos) return std::nullopt;
  return found->first;
}

// Exactly "Standard", "Polarity" or "Linearity": nothing before or after,
// case-sensitive.
inline std::optional<TypingSystem> readTypingSystem(std::string_view text) {
  for (TypingSystem system : allValues<TypingSystem>())
    if (showEnum(system) == text) return system;
  return std::nullopt;
}

// The printed forms are the shown names.
inline Torvane::Prelude::Doc prettyITP(ITP itp) { return Torvane::Prelude::pretty(showEnum(itp)); }
inline Torvane::Prelude::Doc prettyDifferentiableLogicID(DifferentiableLogicID logic) {
  return Torvane::Prelude::pretty(showEnum(logic));
}

// ---- Targets --------------------------------------------------------------------

// The target without a payload: the program itself with explicit builtins.
struct ExplicitTorvane {
  friend constexpr bool operator==(ExplicitTorvane, ExplicitTorvane) noexcept { return true; }
};

// A compilation target. The alternatives, in declaration order, are the
// constructors `ITP`, `VerifierQueries` (a query format), `LossFunction` (a
// differentiable logic) and `ExplicitTorvane`. Equality compares the
// constructor and then the payload.
using Target = std::variant<ITP, QueryFormatID, DifferentiableLogicID, ExplicitTorvane>;

// The shown name of the payload alone ("Agda", "MarabouQueries",
// "TorvaneLoss", "Explicit"); it is also the name `findTarget` accepts.
inline std::string_view showTarget(const Target& target) {
  switch (target.index()) {
  case 0: return showEnum(std::get<ITP>(target));
  case 1: return showEnum(std::get<QueryFormatID>(target));
  case 2: return showEnum(std::get<DifferentiableLogicID>(target));
  default: return "Explicit";
  }
}

// The printed form of the payload alone ("Agda", "Marabou query format",
// "TorvaneLoss", "Explicit").
inline Torvane::Prelude::Doc prettyTarget(const Target& target) {
  if (const auto* format = std::get_if<QueryFormatID>(&target))
    return Torvane::Verify::QueryFormat::Core::prettyQueryFormatID(*format);
  return Torvane::Prelude::pretty(showTarget(target));
}

// The target named exactly (whole text, case-sensitive) by a shown name:
// theorem provers first, then query formats, then differentiable logics,
// then "Explicit". Absent when nothing matches.
inline std::optional<Target> findTarget(std::string_view text) {
  for (ITP itp : allValues<ITP>())
    if (showEnum(itp) == text) return Target(itp);
  for (QueryFormatID format : allValues<QueryFormatID>())
    if (showEnum(format) == text) return Target(format);
  for (DifferentiableLogicID logic : allValues<DifferentiableLogicID>())
    if (showEnum(logic) == text) return Target(logic);
  if (text == "Explicit") return Target(ExplicitTorvane{});
  return std::nullopt;
}

// ---- Result output ----------------------------------------------------------

// The document with the five-line generated-file header of the format in
// front of it, or the document unchanged when there is no format.
Torvane::Prelude::Doc prependfileHeader(const Torvane::Prelude::Doc& document,
                                        const std::optional<Torvane::Prelude::ExternalOutputFormat>& format);
// Whether the text begins with the generated-file header of the format up
// to the line naming it ("... Marabou query format version:"), whatever
// versions the header then gives.
bool startsWithFileHeader(std::string_view text, const Torvane::Prelude::ExternalOutputFormat& format);

// Writes a result, with the header of `format` when one is given.
//  - Without a path: the laid-out text and one line end go to standard
//    output; nothing is logged.
//  - With a path: logs "Creating file: <path>" at MaxDetail, creates the
//    missing folders of the path and replaces the file's content with exactly
//    the laid-out text (no line end added). The text goes to a temporary file
//    beside the target that is then renamed into place, so a failed write
//    leaves any earlier file as it was.
// Input/output failures are thrown (IOFailure) to the caller.
void writeResultToFile(Torvane::Prelude::Logger& logger,
                       const std::optional<Torvane::Prelude::ExternalOutputFormat>& format,
                       const std::optional<std::string>& path, const Torvane::Prelude::Doc& document);

} // namespace Torvane::Backend::Prelude
