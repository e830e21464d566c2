#pragma once
// Builtin sets and the layers they are instantiated in.
//
// A generic function family (descoping, evaluation, the checker's state, ...)
// is a class template whose static members are the family's functions,
// declared in its header and defined in its .tpp, compiled for a builtin set
// B only by an explicit instantiation (`template struct DescopeFamily<B>;`);
// each layer groups these into one line, `TORVANE_INSTANTIATE_LAYER(Layer, B)`,
// defined by the layer's `Instantiate.tpp` (see docs/architecture.md).
//
// So that a forgotten instantiation shows before linking rather than as a
// missing symbol, a set's header states the layers its instances files cover,
// at global scope after the set's type:
//   TORVANE_BUILTIN_SET(MyBuiltin, Syntax, Expr, Normalise);
// Every family names its layer, and using a family for a set whose header
// does not list that layer stops the compilation with a message naming the
// missing line. A listed layer that no file instantiates for the set stops
// the build before anything compiles: every build first runs
// cmake/CheckBuiltinSets.cmake, which names the TORVANE_INSTANTIATE_LAYER
// line to add.
#include <string_view>
#include <utility>

namespace Torvane::Prelude::Families {

// One bit per library that holds generic families.
enum Layer : unsigned {
  Syntax = 1u << 0,
  Expr = 1u << 1,
  Diagnostics = 1u << 2,
  Normalise = 1u << 3,
  FrontEnd = 1u << 4,
  TypeCheck = 1u << 5,
  Resources = 1u << 6,
  Recheck = 1u << 7,
  AllLayers = (1u << 8) - 1,
};

namespace detail {

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr unsigned layerNamed(std::string_view n) {
  constexpr std::pair<std::string_view, unsigned> names[] = {
      {"Syntax", Syntax},       {"Expr", Expr},         {"Diagnostics", Diagnostics},
      {"Normalise", Normalise}, {"FrontEnd", FrontEnd}, {"TypeCheck", TypeCheck},
      {"Resources", Resources}, {"Recheck", Recheck},   {"AllLayers", AllLayers},
  };
  for (const auto& [name, bit] : names) {
    if (name == n) return bit;
  }
  // Not a constant expression: an unknown layer name in TORVANE_BUILTIN_SET
  // stops the compilation here.
  throw "unknown layer name in TORVANE_BUILTIN_SET";
}

}  // namespace detail

// The layers named in a comma-separated list ("Syntax, Expr").
constexpr unsigned layerMask(std::string_view list) {
  unsigned mask = 0;
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    while (!item.empty() && detail::isSpace(item.front())) item.remove_prefix(1);
    while (!item.empty() && detail::isSpace(item.back())) item.remove_suffix(1);
    if (!item.empty()) mask |= detail::layerNamed(item);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return mask;
}

// The layers a builtin set is instantiated in; specialised by
// TORVANE_BUILTIN_SET in the set's header.
template <class B>
inline constexpr unsigned layersOf = 0;

template <class B>
constexpr bool declaredFor(unsigned layer) {
  return (layersOf<B> & layer) == layer;
}

}  // namespace Torvane::Prelude::Families

#define TORVANE_BUILTIN_SET(B, ...)                                   \
  template <>                                                         \
  inline constexpr unsigned Torvane::Prelude::Families::layersOf<B> = \
      Torvane::Prelude::Families::layerMask(#__VA_ARGS__)

// Inside a family's class template: the family belongs to LAYER.
#define TORVANE_FAMILY_OF_LAYER(LAYER, B)                                                                    \
  static_assert(::Torvane::Prelude::Families::declaredFor<B>(::Torvane::Prelude::Families::LAYER),           \
                "this builtin set is not instantiated for the " #LAYER " layer: list " #LAYER                \
                " in the TORVANE_BUILTIN_SET line of its header and write TORVANE_INSTANTIATE_LAYER(" #LAYER \
                ", set) in its instances file for that layer")

// In a layer's Instantiate.tpp: the instantiation line checks that the set's
// header declares the layer, so the two cannot drift apart.
#define TORVANE_CHECK_SET_DECLARES_LAYER(LAYER, B)                                                 \
  static_assert(::Torvane::Prelude::Families::declaredFor<B>(::Torvane::Prelude::Families::LAYER), \
                "TORVANE_INSTANTIATE_LAYER(" #LAYER                                                \
                ", set) for a set whose TORVANE_BUILTIN_SET line does not list " #LAYER)

// The one line a builtin set writes per layer, in its instances file for
// that layer (after including the layer's Instantiate.tpp):
//   TORVANE_INSTANTIATE_LAYER(Expr, MyBuiltin)
#define TORVANE_INSTANTIATE_LAYER(LAYER, B) TORVANE_INSTANTIATE_LAYER_##LAYER(B)
