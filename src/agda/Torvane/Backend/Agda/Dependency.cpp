/*
 * Builds the Agda text of every library module the backend can import, and of the qualifiers that
 * alias those modules. The qualifiers come first in the chain: the module table is composed from
 * them, and both are made on first use and then shared by reference. Import lines and bracketed
 * lists are assembled from the table on each call.
 */
#include "Torvane/Backend/Agda/Dependency.hpp"

#include <array>

namespace Torvane::Backend::Agda::Dependency {

using Torvane::Prelude::Doc;

// Each qualifier is one shared document, so the alias of an import line and
// the qualifier the translation writes are the same text. The constants are
// never destroyed: documents must not be released after the per-thread
// release state of `Rc` is gone at exit.
#define TORVANE_AGDA_QUALIFIER(NAME, TEXT)         \
  const Doc& NAME() {                              \
    static const Doc* const doc = new Doc(TEXT);   \
    return *doc;                                   \
  }
TORVANE_AGDA_QUALIFIER(boolQualifier, "𝔹")
TORVANE_AGDA_QUALIFIER(finQualifier, "Fin")
TORVANE_AGDA_QUALIFIER(natQualifier, "ℕ")
TORVANE_AGDA_QUALIFIER(intQualifier, "ℤ")
TORVANE_AGDA_QUALIFIER(ratQualifier, "ℚ")
TORVANE_AGDA_QUALIFIER(listQualifier, "List")
TORVANE_AGDA_QUALIFIER(vectorQualifier, "Vector")
TORVANE_AGDA_QUALIFIER(tensorQualifier, "Tensor")
#undef TORVANE_AGDA_QUALIFIER

namespace {

// Several modules may share one qualifier: "Data.Nat" and "Data.Nat.DivMod" both end in "as ℕ". A
// `using` clause has to follow the alias, so callers append it to the result.
Doc as(const char* module, const Doc& qualifier) { return Doc(module) + " as " + qualifier; }

std::array<Doc, dependencyCount> buildTexts() {
  // The position is the only link to the enumeration: entry k is the text of the enumerator with
  // value k. `DataNatDivMod` has value 12, so the thirteenth entry is its text. An enumerator
  // added, removed or moved needs the same change here and in `dependencyCount`.
  return {
      Doc("Torvane"),
      Doc("Torvane.Utils"),
      Doc("Torvane.Data.Tensor"),
      Doc("Torvane.Data.Tensor.Instances"),
      as("Torvane.Data.Tensor.Relation.Unary.All", tensorQualifier()),
      as("Torvane.Data.Tensor.Relation.Unary.Any", tensorQualifier()),
      Doc("Data.Unit"),
      Doc("Data.Empty"),
      Doc("Data.Product"),
      Doc("Data.Sum"),
      as("Data.Nat", natQualifier()) + " using (ℕ)",
      Doc("Data.Nat.Instances"),
      as("Data.Nat.DivMod", natQualifier()),
      as("Data.Integer", intQualifier()) + " using (ℤ)",
      Doc("Data.Integer.Instances"),
      as("Data.Int.DivMod", intQualifier()),
      as("Data.Rational", ratQualifier()) + " using (ℚ)",
      Doc("Data.Rational.Instances"),
      as("Data.Bool", boolQualifier()) + " using (Bool; true; false; if_then_else_)",
      Doc("Data.Bool.Instances"),
      as("Data.Fin", finQualifier()) + " using (Fin; #_)",
      Doc("Data.List.Base"),
      Doc("Data.List.Instances"),
      as("Data.List.Relation.Unary.All", listQualifier()),
      as("Data.List.Relation.Unary.Any", listQualifier()),
      Doc("Data.Vec.Functional renaming ([] to []ᵥ; _∷_ to _∷ᵥ_)"),
      Doc("Data.Vec.Functional.Instances"),
      as("Data.Vec.Functional.Relation.Unary.All", vectorQualifier()),
      as("Data.Vec.Functional.Relation.Unary.Any", vectorQualifier()),
      Doc("Function.Base"),
      Doc("Relation.Binary.PropositionalEquality"),
      Doc("Relation.Nullary"),
      Doc("Relation.Nullary.Decidable"),
  };
}

} // namespace

const Doc& pretty(Dependency d) {
  // Never destroyed, like the qualifiers.
  static const auto* const texts = new std::array<Doc, dependencyCount>(buildTexts());
  // The index is unchecked, so d must be a declared enumerator. The reference stays valid until
  // the process ends.
  return (*texts)[static_cast<std::size_t>(d)];
}

// For `DataNat` this gives "open import Data.Nat as ℕ using (ℕ)".
Doc importLine(Dependency d) { return Doc("open import") + " " + pretty(d); }

// The order and any duplicates of ds are kept; a caller wanting import order sorts first.
Doc prettyList(const std::vector<Dependency>& ds) {
  std::vector<Doc> docs;
  docs.reserve(ds.size());
  for (Dependency d : ds) docs.push_back(pretty(d));
  return Torvane::Prelude::prettyList(docs);
}

} // namespace Torvane::Backend::Agda::Dependency
