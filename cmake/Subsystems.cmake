# One folder, one library. Each folder under src/ (but main.cpp, the
# program's entry) is one static library, named torvane_<folder>; below the
# folder, a file's path is its module path: src/check/Torvane/Compile/Type/
# Core.hpp is the module Torvane.Compile.Type.Core, included as
# "Torvane/Compile/Type/Core.hpp".
#
# A library's folder is its include root, and only the libraries that link
# it see that root: an include of a library that is not below in the order
# does not compile. The `layering` test (tests/layering.cmake) says the same
# of every header by its text, naming the file, the line and both libraries.
#
# Every .cpp below a library's folder is part of it: add a file (anywhere in
# the folder) and re-run cmake, which CONFIGURE_DEPENDS does on the next build.
#
#   torvane_library(<folder> DEPS <folders it links directly>)
#
# in pipeline order: a library may name only libraries listed before it.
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

# "name:dep1,dep2;..." for every library in order, read by the layering test.
set_property(GLOBAL PROPERTY TORVANE_LIBRARIES "")

function(torvane_library name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  get_property(known GLOBAL PROPERTY TORVANE_LIBRARIES)
  set(links)
  foreach(d IN LISTS L_DEPS)
    if(NOT known MATCHES "(^|;)${d}:")
      message(FATAL_ERROR "torvane_library(${name}): ${d} is not a library listed before it")
    endif()
    list(APPEND links torvane_${d})
  endforeach()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${name}/*.cpp")
  add_library(torvane_${name} STATIC ${files})
  target_include_directories(torvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src/${name})
  target_link_libraries(torvane_${name} PUBLIC ${links})
  add_dependencies(torvane_${name} torvane_builtin_sets)
  list(JOIN L_DEPS "," joined)
  set_property(GLOBAL APPEND PROPERTY TORVANE_LIBRARIES "${name}:${joined}")
endfunction()

# Foundation: logging, documents, supplies, JSON (and its reader kit), binary
# and versioned files, reference counting, derived text forms.
torvane_library(base)
target_link_libraries(torvane_base PUBLIC PkgConfig::GMP PkgConfig::MPFR PkgConfig::XXHASH fmt::fmt)
# The syntax library: lexer, layout, parser, elaborator, core syntax, printers.
torvane_library(syntax DEPS base)
# Expression core: expressions, de Bruijn rewriting and the rewrite engine,
# builtin interfaces, normalised values, contexts, descoping, printing.
torvane_library(core DEPS syntax)
# Diagnostics: compile errors and warnings and their messages.
torvane_library(diagnostics DEPS core)
# Normalisation: evaluation, builtin reduction and quoting.
torvane_library(normalise DEPS diagnostics)
# Front end: scope checking, the standard library (its text embedded at
# configure time), interface files, pruning, arity and eta-expansion.
torvane_library(frontend DEPS normalise)
# Type checking: the checker core, constraint solving, the standard typing system.
torvane_library(check DEPS normalise)
# The loader: reads a specification, loads the standard library, parses,
# scope checks and type checks under the standard typing system, and reads
# and writes interface files.
torvane_library(load DEPS check frontend)
# Resources: networks (ONNX), datasets (IDX) and parameters, their integrity
# records, expansion into the program and functionalisation.
torvane_library(resources DEPS normalise)
# Only the ONNX reader of network files includes the ONNX classes: linked
# privately, so their definitions do not reach every file that uses resources.
target_link_libraries(torvane_resources PRIVATE torvane_onnx_proto)
# Verifier queries: boolean structures, query-structure compilation, linear
# arithmetic and user-variable elimination, network elimination, the
# verification data and the query formats; and what every back end shares:
# the names of the targets, typing systems and logics, and the result writer.
torvane_library(queries DEPS resources frontend)
# Re-checking a checked program under another typing system, and the program
# transformations before the back ends (monomorphisation, coercion removal,
# hoisting, tensor clean-up).
torvane_library(recheck DEPS check frontend)
# The JSON back end: the JSON builtins and the JSON form of compiled programs.
torvane_library(json DEPS check frontend)
# The diagnostic typing systems (linearity and polarity) and the diagnosis of
# non-linear and alternating-quantifier properties.
torvane_library(diagnostic_typing DEPS recheck)
# Verification: the per-property driver of the query targets, plans, the files of a
# verification folder and the verifier.
torvane_library(verify DEPS queries diagnostic_typing)
# The loss-function back end: the loss typing system, the differentiable
# logics and the compilation of properties to loss functions.
torvane_library(loss DEPS recheck json queries)
# The Agda back end: specifications as Agda modules backed by a verification cache.
torvane_library(agda DEPS recheck verify)
# Driver: the command line and the modes (everything but main, so tests can
# call the entry function).
torvane_library(driver DEPS frontend check load resources queries recheck json verify loss agda)

add_executable(torvane ${PROJECT_SOURCE_DIR}/src/main.cpp)
target_link_libraries(torvane PRIVATE torvane_driver)

# The standard library's source text is carried inside the program; it is
# generated from StandardLibrary.trv whenever that file changes.
set(TORVANE_STDLIB_DIR ${PROJECT_SOURCE_DIR}/src/frontend/Torvane/Libraries)
set(TORVANE_STDLIB_TRV ${TORVANE_STDLIB_DIR}/StandardLibrary.trv)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TORVANE_STDLIB_TRV})
file(READ ${TORVANE_STDLIB_TRV} TORVANE_STDLIB_TEXT)
configure_file(${TORVANE_STDLIB_DIR}/StandardLibraryText.cpp.in
               ${CMAKE_BINARY_DIR}/generated/StandardLibraryText.cpp @ONLY)
target_sources(torvane_frontend PRIVATE ${CMAKE_BINARY_DIR}/generated/StandardLibraryText.cpp)
