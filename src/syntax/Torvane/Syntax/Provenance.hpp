#pragma once
// Where a syntax node came from: a source range and the module of the file.
#include <compare>
#include <cstdint>
#include <functional>

#include "Torvane/Syntax/Name.hpp"

namespace Torvane::Syntax {

// A source position; lines and columns count from 1. Sources are far
// smaller than 2 GiB (see `maxInputFileBytes`), so 32 bits hold every line
// and column, and every syntax node is 16 bytes smaller than with 64.
struct Position {
  std::int32_t posLine = 0;
  std::int32_t posColumn = 0;

  friend bool operator==(const Position&, const Position&) = default;
  friend std::strong_ordering operator<=>(const Position&, const Position&) = default;
};

// From the first to the last character of a construct, both inclusive.
struct Range {
  Position start;
  Position end;

  friend bool operator==(const Range&, const Range&) = default;
  friend std::strong_ordering operator<=>(const Range&, const Range&) = default;
};

// The provenance of a node. The empty provenance (all positions 0) marks
// nodes that the system generated itself; it prints as an unknown location.
//
// Provenances compare field by field. The syntax types (expressions,
// arguments, binders, declarations) do NOT compare or hash the provenances
// they carry: two terms that differ only in where they came from are equal.
struct Provenance {
  Range range;
  Module module = Module::User;

  bool isEmpty() const noexcept { return range == Range{}; }

  friend bool operator==(const Provenance&, const Provenance&) = default;
  friend std::strong_ordering operator<=>(const Provenance&, const Provenance&) = default;
};

// The provenance of generated nodes.
inline Provenance emptyProvenance() noexcept { return Provenance{}; }

inline Provenance mkProvenance(Position start, Position end, Module module = Module::User) {
  return Provenance{Range{start, end}, module};
}

} // namespace Torvane::Syntax

template <>
struct std::hash<Torvane::Syntax::Provenance> {
  std::size_t operator()(const Torvane::Syntax::Provenance& p) const noexcept {
    using Torvane::Syntax::hashMix;
    std::uint64_t h = Torvane::Syntax::hashSeed;
    h = hashMix(h, static_cast<std::uint64_t>(p.range.start.posLine));
    h = hashMix(h, static_cast<std::uint64_t>(p.range.start.posColumn));
    h = hashMix(h, static_cast<std::uint64_t>(p.range.end.posLine));
    h = hashMix(h, static_cast<std::uint64_t>(p.range.end.posColumn));
    return hashMix(h, static_cast<std::uint64_t>(p.module));
  }
};
