# One static library per part of the compiler, so that a part (and its tests)
# can be built on its own. Sources are picked up by pattern; add a file and re-run
# cmake (CONFIGURE_DEPENDS does this automatically on the next build).
#
#   torvane_subsystem(NAME <lib> GLOBS <patterns relative to src/> DEPS <libs>)
#
# Before any library compiles, every build checks that each builtin set is
# instantiated in the layers its TORVANE_BUILTIN_SET line lists (a missing
# instances file would otherwise show only as undefined symbols when linking;
# see cmake/CheckBuiltinSets.cmake). tests/families holds broken sets on
# purpose, for its own tests.
add_custom_target(torvane_builtin_sets
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DDIRS=src,tests -DSKIP=tests/families
          -P ${PROJECT_SOURCE_DIR}/cmake/CheckBuiltinSets.cmake
  COMMENT "Checking the builtin sets' instances"
  VERBATIM)

function(torvane_subsystem)
  cmake_parse_arguments(S "" "NAME" "GLOBS;EXCLUDE;DEPS" ${ARGN})
  set(files)
  # "Dir/*" takes the whole folder, recursively; any other pattern matches
  # files in the named folder only (so "Torvane/Prelude.cpp" does not also
  # pick up "Torvane/Backend/Prelude.cpp").
  foreach(g IN LISTS S_GLOBS)
    if(g MATCHES "/\\*$")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${g}")
    else()
      file(GLOB found LIST_DIRECTORIES false CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${g}")
    endif()
    list(APPEND files ${found})
  endforeach()
  foreach(e IN LISTS S_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "${e}")
  endforeach()
  list(FILTER files INCLUDE REGEX "\\.cpp$")
  if(NOT files)
    add_library(${S_NAME} INTERFACE)
    target_include_directories(${S_NAME} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${S_NAME} INTERFACE ${S_DEPS})
  else()
    add_library(${S_NAME} STATIC ${files})
    target_include_directories(${S_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${S_NAME} PUBLIC ${S_DEPS})
  endif()
  add_dependencies(${S_NAME} torvane_builtin_sets)
endfunction()

# Foundation: logging, documents, supplies, JSON, binary and versioned files,
# reference counting, derived text forms.
torvane_subsystem(NAME torvane_prelude
  GLOBS "Torvane/Prelude/*" "Torvane/Prelude.cpp" "Torvane/Debug.cpp"
  DEPS PkgConfig::GMP PkgConfig::MPFR PkgConfig::XXHASH fmt::fmt)

# The syntax library (lexer, layout, parser, elaborator, core syntax, printers).
torvane_subsystem(NAME torvane_syntax
  GLOBS "Torvane/Syntax/*"
  DEPS torvane_prelude)

# Expression core: expressions, de Bruijn rewriting, builtin interfaces,
# normalised values, contexts, descoping, printing.
torvane_subsystem(NAME torvane_expr
  GLOBS "Torvane/Expr/*" "Torvane/Compile/Prelude/*" "Torvane/Compile/Prelude.cpp"
        "Torvane/Compile/Print.cpp" "Torvane/Compile/Descope.cpp" "Torvane/Compile/Simplify.cpp"
  EXCLUDE "/Expr/Boolean"
  DEPS torvane_syntax)

# Diagnostics: compile errors and warnings and their messages.
torvane_subsystem(NAME torvane_diagnostics
  GLOBS "Torvane/Compile/Error/*" "Torvane/Compile/Error.cpp" "Torvane/Compile/Warning.cpp"
  DEPS torvane_expr)

# Normalisation: evaluation, builtin reduction and quoting.
torvane_subsystem(NAME torvane_normalise
  GLOBS "Torvane/Compile/Normalise/*" "Torvane/Compile/Normalise.cpp"
  DEPS torvane_diagnostics)

# Front end: scope checking, standard library, interface files, pruning,
# arity and eta-expansion.
torvane_subsystem(NAME torvane_frontend
  GLOBS "Torvane/Libraries/*" "Torvane/Libraries.cpp"
        "Torvane/Compile/Scope*" "Torvane/Compile/Dependency*" "Torvane/Compile/ObjectFile*"
        "Torvane/Compile/Arity*" "Torvane/Compile/EtaConversion*"
        "Torvane/Compile/Scope/*" "Torvane/Compile/Dependency/*" "Torvane/Compile/ObjectFile/*"
  DEPS torvane_normalise)

# Type checking: the checker core, constraint solving and the standard typing
# system.
torvane_subsystem(NAME torvane_typecheck
  GLOBS "Torvane/Compile/Type/*" "Torvane/Compile/Type.cpp"
  EXCLUDE "/Compile/Type/Subsystem\\.cpp$"
          "/Compile/Type/Subsystem/StandardRecheck\\.cpp$"
  DEPS torvane_normalise)

# Resources: reading and checking networks, datasets (IDX) and parameters,
# their integrity records, expansion into the program and functionalisation.
torvane_subsystem(NAME torvane_resources
  GLOBS "Torvane/Resource.cpp" "Torvane/Resource/*"
        "Torvane/Compile/Resource.cpp" "Torvane/Compile/Resource/*"
        "Torvane/Compile/ExpandResources.cpp" "Torvane/Compile/ExpandResources/*"
        "Torvane/Compile/FunctionaliseResources.cpp"
  DEPS torvane_normalise)
# Only the ONNX reader of network files includes the ONNX classes: linked
# privately, so their definitions do not reach every file that uses resources.
target_link_libraries(torvane_resources PRIVATE torvane_onnx_proto)

# Verifier queries: boolean structures and query-structure compilation, linear
# arithmetic and user-variable elimination, network elimination, and the
# verification data and query formats.
torvane_subsystem(NAME torvane_queries
  GLOBS "Torvane/Expr/Boolean.cpp" "Torvane/Expr/Boolean/*"
        "Torvane/Backend/Queries/*"
        "Torvane/Verify/Core.cpp" "Torvane/Verify/QueryFormat/*"
  EXCLUDE "/Backend/Queries/Error/" "/Backend/Queries/Error\\.cpp$"
  DEPS torvane_resources torvane_frontend)

# Re-checking a checked program under another typing system, and the program
# transformations before the backends (monomorphisation, coercion removal,
# hoisting, tensor clean-up).
torvane_subsystem(NAME torvane_recheck
  GLOBS "Torvane/Compile/Type/Subsystem.cpp" "Torvane/Compile/Type/Subsystem/StandardRecheck.cpp"
        "Torvane/Compile/Monomorphisation.cpp" "Torvane/Compile/Monomorphisation/*"
        "Torvane/Backend/Tensors/*"
  DEPS torvane_typecheck torvane_frontend)

# The JSON back end: the JSON builtins, their conversion from the builtin
# sets, and the JSON form of compiled programs.
torvane_subsystem(NAME torvane_json
  GLOBS "Torvane/Backend/JSON.cpp" "Torvane/Backend/JSON/*"
  DEPS torvane_typecheck)

# The diagnostic typing systems (linearity and polarity) and the diagnosis of
# non-linear and alternating-quantifier properties.
torvane_subsystem(NAME torvane_diagnostic_typing
  GLOBS "Torvane/Backend/Queries/Error/*" "Torvane/Backend/Queries/Error.cpp"
  DEPS torvane_recheck)

# The loss-function backend: the loss typing system, the differentiable
# logics and the compilation of properties to loss functions (with the
# conversion of its builtins to the JSON builtins).
torvane_subsystem(NAME torvane_loss
  GLOBS "Torvane/Backend/LossFunction/*"
  DEPS torvane_recheck torvane_resources torvane_frontend torvane_json)

# Verification plans, the files of a verification folder and the verifier.
# The shared result writer (`Torvane.Backend.Prelude`) is compiled here,
# below the driver, because query files are written through it.
torvane_subsystem(NAME torvane_verify
  GLOBS "Torvane/Verify/Specification/*" "Torvane/Verify/Verifier/*" "Torvane/Backend/Prelude.cpp"
        # The per-property driver of the query target writes through the
        # folder writers, so it is compiled with them.
        "Torvane/Backend/Queries.cpp"
  DEPS torvane_queries torvane_diagnostic_typing)

# The Agda backend: specifications as Agda modules backed by a verification
# cache. It writes through the shared result writer of `torvane_verify`.
torvane_subsystem(NAME torvane_agda
  GLOBS "Torvane/Backend/Agda.cpp" "Torvane/Backend/Agda/*"
  DEPS torvane_recheck torvane_verify)

# Driver: command line and modes (everything but main, so tests can call the
# entry function).
torvane_subsystem(NAME torvane_driver
  GLOBS "Torvane.cpp" "Torvane/CommandLine/*" "Torvane/CommandLine.cpp"
        "Torvane/TypeCheck.cpp" "Torvane/Compile.cpp" "Torvane/Verify.cpp"
        "Torvane/Validate.cpp" "Torvane/Export.cpp"
  DEPS torvane_frontend torvane_typecheck torvane_resources torvane_queries torvane_recheck torvane_verify
       torvane_agda torvane_json torvane_loss)

add_executable(torvane ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(torvane PRIVATE torvane_driver)

# The standard library's source text is carried inside the program; it is
# generated from StandardLibrary.trv whenever that file changes.
set(TORVANE_STDLIB_TRV ${PROJECT_SOURCE_DIR}/src/Torvane/Libraries/StandardLibrary.trv)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TORVANE_STDLIB_TRV})
file(READ ${TORVANE_STDLIB_TRV} TORVANE_STDLIB_TEXT)
configure_file(${PROJECT_SOURCE_DIR}/src/Torvane/Libraries/StandardLibraryText.cpp.in
               ${CMAKE_BINARY_DIR}/generated/StandardLibraryText.cpp @ONLY)
target_sources(torvane_frontend PRIVATE ${CMAKE_BINARY_DIR}/generated/StandardLibraryText.cpp)
