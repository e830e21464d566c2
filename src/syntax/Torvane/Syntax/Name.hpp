#pragma once
// Names, modules, identifiers, meta-variable numbers and universe levels of
// the core syntax.
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace Torvane::Syntax {

// A user-chosen or generated name (UTF-8 text).
using Name = std::string;

// The module a declaration or a syntax node comes from. The numbering is the
// identifier order: user declarations sort before standard-library ones.
enum class Module : std::uint8_t { User = 0, StdLib = 1 };

// A declaration's global name: its module and its name. Ordered by module
// (`User` before `StdLib`), then by name.
struct Identifier {
  Module module = Module::User;
  Name name;

  friend bool operator==(const Identifier&, const Identifier&) = default;
  friend std::strong_ordering operator<=>(const Identifier&, const Identifier&) = default;
};

inline Identifier mkIdentifier(Module module, Name name) { return Identifier{module, std::move(name)}; }

// The name part of an identifier.
inline const Name& identifierName(const Identifier& ident) { return ident.name; }

// The number of a meta-variable.
struct MetaID {
  std::int64_t id = 0;

  friend bool operator==(const MetaID&, const MetaID&) = default;
  friend std::strong_ordering operator<=>(const MetaID&, const MetaID&) = default;
};

// The level of a universe (`Type` is level 0).
struct UniverseLevel {
  std::int64_t level = 0;

  friend bool operator==(const UniverseLevel&, const UniverseLevel&) = default;
  friend std::strong_ordering operator<=>(const UniverseLevel&, const UniverseLevel&) = default;
};

// 64-bit mixing shared by the structural hashes of the syntax types.
inline std::uint64_t hashMix(std::uint64_t h, std::uint64_t v) noexcept {
  return (h * 1099511628211ULL) ^ v;
}
inline constexpr std::uint64_t hashSeed = 14695981039346656037ULL;

} // namespace Torvane::Syntax

template <>
struct std::hash<Torvane::Syntax::Identifier> {
  std::size_t operator()(const Torvane::Syntax::Identifier& i) const noexcept {
    return Torvane::Syntax::hashMix(static_cast<std::uint64_t>(i.module) + 1, std::hash<std::string>()(i.name));
  }
};
template <>
struct std::hash<Torvane::Syntax::MetaID> {
  std::size_t operator()(const Torvane::Syntax::MetaID& m) const noexcept {
    return std::hash<std::int64_t>()(m.id);
  }
};
template <>
struct std::hash<Torvane::Syntax::UniverseLevel> {
  std::size_t operator()(const Torvane::Syntax::UniverseLevel& l) const noexcept {
    return std::hash<std::int64_t>()(l.level);
  }
};
