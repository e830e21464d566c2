#pragma once
// Addresses of single properties.
//
// Only what messages and warnings need is here so far; query results,
// meta-network entries and the JSON forms join this module with the
// verification data.
#include <cstdint>
#include <string>
#include <vector>

#include "Torvane/Prelude/Doc.hpp"

namespace Torvane::Verify::Core {

// One single property: a property declaration, or one element of a property
// that is a tensor of properties.
struct PropertyAddress {
  std::string propertyName;
  std::vector<std::int64_t> propertyIndices;
};

// The name, then "!" and the index for each index in stored order ("p!0!1").
inline Prelude::Doc prettyPropertyAddress(const PropertyAddress& address) {
  std::string text = address.propertyName;
  for (std::int64_t i : address.propertyIndices) text += "!" + std::to_string(i);
  return Prelude::Doc(text);
}

} // namespace Torvane::Verify::Core
