#pragma once
// Message pieces shared by the errors about a network's declared type, which
// the standard typing system and the resource checks both raise.
#include "Torvane/Compile/Error.hpp"
#include "Torvane/Compile/Error/Message.hpp"
#include "Torvane/Compile/Error/Message/Print.hpp"
#include "Torvane/Prelude/Misc.hpp"
#include "Torvane/Prelude/Prettyprinter.hpp"
#include "Torvane/Syntax/Print.hpp"

namespace Torvane::Compile::Error::Message::detail {

inline Doc ioText(Torvane::Prelude::InputOrOutput io) { return Torvane::Prelude::pretty(io); }

// "The type of network 'name': ... is not supported".
template <class B>
Doc networkOpening(const DeclProvenance& decl, const GluedExpr<B>& type) {
  return typeNotSupportedText(Syntax::prettyDefAbstractSort(Syntax::DefAbstractSort::NetworkDef()), decl.identifier,
                              type);
}

// The note on the allowed network types, then the fix sentence.
inline Doc networkFix(const Doc& sentence) { return allowedNetworkTypesNote() + " " + sentence; }

inline Doc typeName(Syntax::BuiltinType t) { return Torvane::Prelude::pretty(Syntax::prettyBuiltinType(t)); }

} // namespace Torvane::Compile::Error::Message::detail
