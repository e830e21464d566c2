#pragma once
// Visibility and relevance of arguments and binders, and how a binder is
// displayed.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

#include "Torvane/Syntax/Name.hpp"

namespace Torvane::Syntax {

enum class VisibilityKind : std::uint8_t { Explicit = 0, Implicit = 1, Instance = 2 };

// `Explicit`, `Implicit` (inserted flag) or `Instance` (inserted flag). The
// flag records whether the type checker inserted the argument or binder; it
// is always false for `Explicit`.
class Visibility {
public:
  constexpr Visibility() noexcept = default;

  static constexpr Visibility Explicit() noexcept { return Visibility(VisibilityKind::Explicit, false); }
  static constexpr Visibility Implicit(bool inserted = false) noexcept {
    return Visibility(VisibilityKind::Implicit, inserted);
  }
  static constexpr Visibility Instance(bool inserted = false) noexcept {
    return Visibility(VisibilityKind::Instance, inserted);
  }

  constexpr VisibilityKind kind() const noexcept { return kind_; }
  constexpr bool inserted() const noexcept { return inserted_; }
  constexpr bool isExplicit() const noexcept { return kind_ == VisibilityKind::Explicit; }
  constexpr bool isImplicit() const noexcept { return kind_ == VisibilityKind::Implicit; }
  constexpr bool isInstance() const noexcept { return kind_ == VisibilityKind::Instance; }

  friend constexpr bool operator==(const Visibility&, const Visibility&) = default;
  friend constexpr std::strong_ordering operator<=>(const Visibility&, const Visibility&) = default;

private:
  constexpr Visibility(VisibilityKind kind, bool inserted) noexcept
      : kind_(kind), inserted_(kind != VisibilityKind::Explicit && inserted) {}

  VisibilityKind kind_ = VisibilityKind::Explicit;
  bool inserted_ = false;
};

// Sets the inserted flag of `Implicit` and `Instance`; keeps `Explicit`.
constexpr Visibility markInserted(Visibility v) noexcept {
  switch (v.kind()) {
  case VisibilityKind::Implicit: return Visibility::Implicit(true);
  case VisibilityKind::Instance: return Visibility::Instance(true);
  default: return v;
  }
}

enum class Relevance : std::uint8_t { Relevant = 0, Irrelevant = 1 };

// How a binder shows itself: its name and type, its name only, or its type
// only. Variants in this order.
class BinderNamingForm {
public:
  enum class Kind : std::uint8_t { NameAndType = 0, OnlyName = 1, OnlyType = 2 };

  BinderNamingForm() = default;
  static BinderNamingForm NameAndType(Name name) { return BinderNamingForm(Kind::NameAndType, std::move(name)); }
  static BinderNamingForm OnlyName(Name name) { return BinderNamingForm(Kind::OnlyName, std::move(name)); }
  static BinderNamingForm OnlyType() { return BinderNamingForm(Kind::OnlyType, Name()); }

  Kind kind() const noexcept { return kind_; }
  // The name held by `NameAndType` and `OnlyName`; none for `OnlyType`.
  std::optional<Name> name() const {
    if (kind_ == Kind::OnlyType) return std::nullopt;
    return name_;
  }
  // The held name, or the empty text for `OnlyType`.
  const Name& nameOrEmpty() const noexcept { return name_; }

  friend bool operator==(const BinderNamingForm&, const BinderNamingForm&) = default;
  friend std::strong_ordering operator<=>(const BinderNamingForm&, const BinderNamingForm&) = default;

private:
  BinderNamingForm(Kind kind, Name name) : kind_(kind), name_(std::move(name)) {}

  Kind kind_ = Kind::OnlyType;
  Name name_;
};

// A binder's display form: a naming form together with a flag.
struct BinderDisplayForm {
  BinderNamingForm namingForm;
  bool flag = false;

  friend bool operator==(const BinderDisplayForm&, const BinderDisplayForm&) = default;
  friend std::strong_ordering operator<=>(const BinderDisplayForm&, const BinderDisplayForm&) = default;
};

} // namespace Torvane::Syntax

template <>
struct std::hash<Torvane::Syntax::Visibility> {
  std::size_t operator()(const Torvane::Syntax::Visibility& v) const noexcept {
    return static_cast<std::size_t>(v.kind()) * 2 + (v.inserted() ? 1 : 0);
  }
};
template <>
struct std::hash<Torvane::Syntax::BinderDisplayForm> {
  std::size_t operator()(const Torvane::Syntax::BinderDisplayForm& d) const noexcept {
    std::uint64_t h = Torvane::Syntax::hashMix(static_cast<std::uint64_t>(d.namingForm.kind()), d.flag ? 1 : 0);
    return Torvane::Syntax::hashMix(h, std::hash<std::string>()(d.namingForm.nameOrEmpty()));
  }
};
