/*
 * Turns the small syntax types into Haskell-style debug text, and binds the generic tree printers
 * to string names and the standard builtins. The small functions build their text directly and add
 * parentheses from precedence 11 if the form has fields. The named functions only pass `showName`
 * and `showBuiltinAt` to the templates of ASTShow.tpp, which call them back for the variables and
 * builtins they meet.
 */
#include "Torvane/Syntax/ASTShow.hpp"

#include "Torvane/Prelude/Show.hpp"
#include "Torvane/Syntax/ASTShow.tpp"

namespace Torvane::Syntax {

namespace {
std::string paren(bool enclose, std::string s) { return enclose ? "(" + s + ")" : s; }
// Has exactly the signature of `ShowFn<Builtin>`, so its address can be handed to the templates.
std::string showBuiltinAt(const Builtin& b, int prec) { return showBuiltin(b, prec); }
} // namespace

std::string showName(const Name& n, int) { return Prelude::showString(n).str(); }

std::string showModule(Module m) { return m == Module::User ? "User" : "StdLib"; }

std::string showIdentifier(const Identifier& i, int prec) {
  return paren(prec >= 11, "Identifier " + showModule(i.module) + " " + showName(i.name));
}

std::string showMetaID(MetaID m, int prec) {
  return paren(prec >= 11, "MetaID " + Prelude::showInt(m.id).inArgument());
}

std::string showUniverseLevel(UniverseLevel l, int prec) {
  return paren(prec >= 11, "UniverseLevel " + Prelude::showInt(l.level).inArgument());
}

std::string showProvenance(const Provenance&) { return ""; }

std::string showPosition(const Position& p, int prec) {
  return paren(prec >= 11, "Position {posLine = " + Prelude::showInt(p.posLine).str() +
                               ", posColumn = " + Prelude::showInt(p.posColumn).str() + "}");
}

// `Explicit` has no field, so it stays bare at any precedence, while the other two become for
// example `(Implicit True)` at 11.
std::string showVisibility(Visibility v, int prec) {
  if (v.isExplicit()) return "Explicit";
  return paren(prec >= 11, std::string(v.isImplicit() ? "Implicit " : "Instance ") + (v.inserted() ? "True" : "False"));
}

std::string showRelevance(Relevance r) { return r == Relevance::Relevant ? "Relevant" : "Irrelevant"; }

// A pair brings its own parentheses, so no precedence is taken, and its first component needs none
// of its own. The name is read only for the two kinds that show one.
std::string showBinderDisplayForm(const BinderDisplayForm& d) {
  using K = BinderNamingForm::Kind;
  std::string naming = d.namingForm.kind() == K::OnlyType
                           ? "OnlyType"
                           : std::string(d.namingForm.kind() == K::OnlyName ? "OnlyName " : "NameAndType ") +
                                 showName(d.namingForm.nameOrEmpty());
  return "(" + naming + "," + (d.flag ? "True" : "False") + ")";
}

std::string showDefAbstractSort(const DefAbstractSort& s, int prec) {
  switch (s.kind()) {
  case DefAbstractSort::Kind::NetworkDef: return "NetworkDef";
  case DefAbstractSort::Kind::DatasetDef: return "DatasetDef";
  case DefAbstractSort::Kind::ParameterDef:
    return paren(prec >= 11, std::string("ParameterDef ") +
                                 (s.parameterSort() == ParameterSort::Inferable ? "Inferable" : "NonInferable"));
  case DefAbstractSort::Kind::PostulateDef: return "PostulateDef";
  }
  // Not reached for the kinds listed above; leaving out a `default` lets compilers warn when an
  // enumerator is added.
  return "";
}

std::string showAnnotation(Annotation a) { return a == Annotation::AnnProperty ? "AnnProperty" : "AnnNoInline"; }

std::string showNamedExpr(const Expr<Name, Builtin>& e, int prec) { return showExpr(e, prec, &showName, &showBuiltinAt); }
std::string showNamedArg(const Arg<Name, Builtin>& a, int prec) { return showArg(a, prec, &showName, &showBuiltinAt); }
std::string showNamedBinder(const Binder<Name, Builtin>& b, int prec) {
  return showBinder(b, prec, &showName, &showBuiltinAt);
}
std::string showNamedDecl(const Decl<Name, Builtin>& d, int prec) { return showDecl(d, prec, &showName, &showBuiltinAt); }
std::string showNamedProg(const Prog<Name, Builtin>& p, int prec) { return showProg(p, prec, &showName, &showBuiltinAt); }

} // namespace Torvane::Syntax

// Stands outside the namespace, so both arguments are fully qualified.
TORVANE_INSTANTIATE_SYNTAX_SHOW(Torvane::Syntax::Name, Torvane::Syntax::Builtin)
