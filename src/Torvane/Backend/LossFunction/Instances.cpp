// Every generic family instantiated for the loss builtins, in one block:
// the expression core, printing and typing-failure messages, the normaliser,
// the checker and its re-check, and the passes the loss-function target runs
// after the translation (monomorphisation, coercion removal, clean-up,
// functionalisation of resources, eta-expansion).
#include "Torvane/Backend/LossFunction/TypeSystem.hpp"

#include "Torvane/Backend/Tensors/Clean.tpp"
#include "Torvane/Compile/Descope.tpp"
#include "Torvane/Compile/Error/Message/Print.tpp"
#include "Torvane/Compile/Error/TypingError.tpp"
#include "Torvane/Compile/EtaConversion.tpp"
#include "Torvane/Compile/FunctionaliseResources.tpp"
#include "Torvane/Compile/Monomorphisation.tpp"
#include "Torvane/Compile/Normalise/Builtin.tpp"
#include "Torvane/Compile/Normalise/NBE.tpp"
#include "Torvane/Compile/Prelude/Traversals.tpp"
#include "Torvane/Compile/Prelude/Unnormalise.tpp"
#include "Torvane/Compile/Print.tpp"
#include "Torvane/Compile/Type.tpp"
#include "Torvane/Compile/Type/Bidirectional.tpp"
#include "Torvane/Compile/Type/Force.tpp"
#include "Torvane/Compile/Type/Generalise.tpp"
#include "Torvane/Compile/Type/Monad/Instantiate.tpp"
#include "Torvane/Compile/Type/Subsystem.tpp"
#include "Torvane/Expr/DeBruijn.tpp"
#include "Torvane/Expr/Hashing.tpp"
#include "Torvane/Expr/Normalised.tpp"
#include "Torvane/Syntax/AST.tpp"

// An explicit instantiation can only generate code for template bodies already defined at that
// point, so each macro here depends on the matching .tpp being included above. Supporting another
// generic family for the loss builtins therefore takes two additions, the include and the line in
// this block. The syntax tree is the one family listed twice, since it is needed both with de
// Bruijn indices and with names as variables. The builtin conversion names two sets of builtins,
// the standard ones and the loss ones, because it relates one to the other; the remaining lines
// are given the loss builtins alone.
TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Expr::DeBruijn::Ix, Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_SYNTAX_AST(Torvane::Syntax::Name, Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_EXPR_DEBRUIJN(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_EXPR_NORMALISED(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_EXPR_HASHING(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_COMPILE_TRAVERSALS(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_COMPILE_BUILTIN_CONVERSION(Torvane::Expr::DeBruijn::Ix, Torvane::Syntax::Builtin,
                                               Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_COMPILE_PRINT(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_ERROR_MESSAGE_PRINT(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_TYPING_ERROR(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_NORMALISE_NBE(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_NORMALISE_BUILTIN(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_TYPE_CHECKER_STATE(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_TYPE_CHECK(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_TYPE_SUBSYSTEM_RESOLVE(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_TYPE_SUBSYSTEM_RECHECK(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_MONOMORPHISATION(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_BACKEND_TENSORS_CLEAN(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_FUNCTIONALISE_RESOURCES(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
TORVANE_INSTANTIATE_COMPILE_ETA_CONVERSION(Torvane::Backend::LossFunction::TypeSystem::Core::LossBuiltin)
