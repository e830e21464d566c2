# Checks, before anything is compiled, that every builtin set is instantiated
# in each layer its TORVANE_BUILTIN_SET line lists. A listed layer without
# instances would otherwise show only as undefined symbols when linking.
#
#   cmake -DROOT=<checkout> -DDIRS=src,tests [-DSKIP=tests/families] -P CheckBuiltinSets.cmake
#
# DIRS and SKIP are comma-separated folders relative to ROOT; SKIP holds
# fixtures of deliberately broken sets. The sources are read as text, not
# compiled, so the check is a few string scans over the tree:
#
# - a set is a line `TORVANE_BUILTIN_SET(Name, Layer, ...)` (`AllLayers`
#   stands for every layer);
# - a layer is a `TORVANE_INSTANTIATE_LAYER_<Layer>` macro, defined by the
#   layer's Instantiate.tpp;
# - a family is a class template whose body opens with
#   `TORVANE_FAMILY_OF_LAYER(Layer, ...)`.
#
# A set counts as instantiated in a layer where some file has
# - `TORVANE_INSTANTIATE_LAYER(Layer, Name)`, or
# - an explicit instantiation of one of the layer's families for the set
#   (`template struct ...Family<..., Name>;`), or a TORVANE_INSTANTIATE_*
#   macro whose definition instantiates one, or
# - an #include of a .tpp defining members of one of the layer's families,
#   in a file that names the set (the members the set uses are then compiled
#   there, without an explicit instantiation).
# A set is recognised by the name its TORVANE_BUILTIN_SET line gives it, or
# a qualified tail of that name (`TestBuiltin` for `CheckTest::TestBuiltin`;
# a tail that several sets share means the one declared in the same file or
# in a header it includes). Aliases (`using X = ...`) are not followed.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT DIRS)
  message(FATAL_ERROR "usage: cmake -DROOT=<checkout> -DDIRS=src,tests [-DSKIP=dir,...] -P CheckBuiltinSets.cmake")
endif()
string(REPLACE "," ";" dirs "${DIRS}")
string(REPLACE "," ";" skips "${SKIP}")

set(files)
foreach(d IN LISTS dirs)
  file(GLOB_RECURSE found "${ROOT}/${d}/*.cpp" "${ROOT}/${d}/*.hpp" "${ROOT}/${d}/*.tpp" "${ROOT}/${d}/*.h")
  foreach(f IN LISTS found)
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    set(keep TRUE)
    foreach(s IN LISTS skips)
      string(FIND "${rel}" "${s}/" at)
      if(at EQUAL 0)
        set(keep FALSE)
      endif()
    endforeach()
    if(keep)
      list(APPEND files "${f}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES files)

set(id "[A-Za-z_][A-Za-z0-9_]*")
set(ws "[ \t\r\n]")
# Semicolons and square brackets of the sources would split or glue CMake
# list items; they are read as these control characters instead.
string(ASCII 31 semi)
string(ASCII 29 open)
string(ASCII 30 close)

set(layers)          # every layer name
set(sets)            # every set's full name
set(macros)          # TORVANE_INSTANTIATE_* macros (not the layer macros)
set(uses)            # "file|macro|arguments" of instantiation-macro uses
set(explicit)        # "file|class|arguments" of explicit instantiations
set(tppIncludes)     # "file|included .tpp"

# Read the files into those facts.
foreach(f IN LISTS files)
  file(READ "${f}" text)
  if(NOT text MATCHES "TORVANE_|Family|\\.tpp")
    continue()
  endif()
  string(REPLACE ";" "${semi}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  # Comments never count; a leading newline lets every pattern below ask for
  # the start of a line.
  string(REGEX REPLACE "//[^\n]*" "" text "\n${text}")
  get_filename_component(dir "${f}" DIRECTORY)
  string(MAKE_C_IDENTIFIER "${f}" fkey)

  # Families and their layers.
  set(head "(struct|class)${ws}+(${id})${ws}*(final${ws}*)?(:[^{}${semi}]*)?{${ws}*(public${ws}*:${ws}*)?")
  string(REGEX MATCHALL "${head}TORVANE_FAMILY_OF_LAYER\\(${ws}*${id}" found "${text}")
  foreach(m IN LISTS found)
    string(REGEX REPLACE "^${head}TORVANE_FAMILY_OF_LAYER\\(${ws}*(${id})$" "\\2;\\6" pair "${m}")
    list(GET pair 0 family)
    list(GET pair 1 layer)
    set("familyLayer_${family}" "${layer}")
  endforeach()

  # Macro definitions (with their continuation lines), then the text without
  # them: what a macro body names is not a use.
  string(REGEX MATCHALL "\n[ \t]*#[ \t]*define[ \t]+TORVANE_INSTANTIATE_${id}([^\n]*\\\\\n)*[^\n]*" found "${text}")
  foreach(m IN LISTS found)
    string(REGEX REPLACE "^\n[ \t]*#[ \t]*define[ \t]+(TORVANE_INSTANTIATE_${id}).*$" "\\1" name "${m}")
    if(name MATCHES "^TORVANE_INSTANTIATE_LAYER_(${id})$")
      set(layerName "${CMAKE_MATCH_1}")
      list(APPEND layers "${layerName}")
      file(RELATIVE_PATH rel "${ROOT}/src" "${f}")
      # Below the library's folder, the path is the include path.
      string(REGEX REPLACE "^[^/]+/(.*)$" "\\1" rel "${rel}")
      set("layerFile_${layerName}" "${rel}")
    elseif(NOT name STREQUAL "TORVANE_INSTANTIATE_LAYER")
      list(APPEND macros "${name}")
      # The families and nested macros a body names, resolved once all are
      # read.
      string(REGEX MATCHALL "${id}${ws}*<|TORVANE_INSTANTIATE_${id}" refs "${m}")
      list(TRANSFORM refs REPLACE "${ws}*<$" "")
      list(REMOVE_ITEM refs "${name}")
      set("macroRefs_${name}" "${refs}")
    endif()
  endforeach()
  set(lined "${text}")
  if(text MATCHES "#[ \t]*define")
    string(REGEX REPLACE "\n[ \t]*#[ \t]*define([^\n]*\\\\\n)*[^\n]*" "\n" text "${text}")
  endif()

  # Builtin sets.
  string(REGEX MATCHALL "\n[ \t]*TORVANE_BUILTIN_SET${ws}*\\([^)]*\\)" found "${text}")
  foreach(m IN LISTS found)
    string(REGEX REPLACE "^\n[ \t]*TORVANE_BUILTIN_SET${ws}*\\(([^)]*)\\)$" "\\1" args "${m}")
    string(REGEX REPLACE "${ws}+" "" args "${args}")
    string(REPLACE "," ";" args "${args}")
    list(POP_FRONT args name)
    string(REGEX REPLACE "^::" "" name "${name}")
    list(APPEND sets "${name}")
    string(MAKE_C_IDENTIFIER "${name}" key)
    set("setLayers_${key}" "${args}")
    set("setFile_${key}" "${f}")
    # The line of the set's TORVANE_BUILTIN_SET, for the message (counted in
    # the text that still has the macro definitions).
    string(FIND "${lined}" "${m}" at)
    string(SUBSTRING "${lined}" 0 ${at} before)
    string(REGEX REPLACE "[^\n]" "" before "${before}")
    string(LENGTH "${before}" at)
    math(EXPR at "${at} + 1")
    set("setLine_${key}" ${at})
  endforeach()

  # Uses of instantiation macros, at the start of a line.
  string(REGEX MATCHALL "\n[ \t]*TORVANE_INSTANTIATE_${id}${ws}*\\([^)]*\\)" found "${text}")
  foreach(m IN LISTS found)
    string(REGEX REPLACE "^\n[ \t]*(TORVANE_INSTANTIATE_${id})${ws}*\\(([^)]*)\\)$" "\\1|\\2" use "${m}")
    string(REGEX REPLACE "${ws}+" "" use "${use}")
    list(APPEND uses "${f}|${use}")
  endforeach()

  # Explicit instantiations of class templates (the class without its
  # qualification). An explicit instantiation declaration (`extern template
  # struct ...;`) only promises one elsewhere, so it does not count.
  string(REGEX REPLACE "extern${ws}+template${ws}+(struct|class)[^${semi}]*${semi}" "" text "${text}")
  string(REGEX MATCHALL "template${ws}+(struct|class)${ws}+[A-Za-z0-9_:]+${ws}*<[^${semi}{}]*>${ws}*${semi}" found
         "${text}")
  foreach(m IN LISTS found)
    string(REGEX REPLACE "^template${ws}+(struct|class)${ws}+([A-Za-z0-9_:]+)${ws}*<([^${semi}{}]*)>${ws}*${semi}$"
                         "\\2|\\3" inst "${m}")
    string(REGEX REPLACE "${ws}+" "" inst "${inst}")
    string(REGEX REPLACE "^[A-Za-z0-9_:]*::" "" inst "${inst}")
    list(APPEND explicit "${f}|${inst}")
  endforeach()

  # The families whose members a .tpp defines.
  if(f MATCHES "\\.tpp$")
    string(REGEX MATCHALL "${id}<[^<>${semi}(){}]*>::" found "${text}")
    list(TRANSFORM found REPLACE "<.*$" "")
    list(REMOVE_DUPLICATES found)
    set("tppDefines_${fkey}" "${found}")
  endif()

  # What the file includes: file names (to tell sets of the same short name
  # apart) and .tpp files.
  string(REGEX MATCHALL "\n[ \t]*#[ \t]*include[ \t]*\"[^\"\n]*\"" found "${text}")
  set(included)
  foreach(m IN LISTS found)
    string(REGEX REPLACE "^.*\"([^\"]*)\"$" "\\1" inc "${m}")
    get_filename_component(base "${inc}" NAME)
    list(APPEND included "${base}")
    if(inc MATCHES "\\.tpp$")
      if(EXISTS "${dir}/${inc}")
        list(APPEND tppIncludes "${f}|${dir}/${inc}")
      else()
        # In the folder of whichever library holds it.
        file(GLOB owner "${ROOT}/src/*/${inc}")
        if(NOT owner)
          set(owner "${ROOT}/src/${inc}")
        endif()
        list(APPEND tppIncludes "${f}|${owner}")
      endif()
    endif()
  endforeach()
  set("includes_${fkey}" "${included}")
endforeach()

list(REMOVE_DUPLICATES layers)
list(REMOVE_DUPLICATES sets)

# The layers an instantiation macro covers, following nested macros.
set(changed TRUE)
while(changed)
  set(changed FALSE)
  foreach(name IN LISTS macros)
    set(covered ${macroLayers_${name}})
    foreach(ref IN LISTS "macroRefs_${name}")
      if(DEFINED "familyLayer_${ref}")
        list(APPEND covered "${familyLayer_${ref}}")
      elseif(ref IN_LIST macros)
        list(APPEND covered ${macroLayers_${ref}})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES covered)
    list(LENGTH covered n)
    list(LENGTH "macroLayers_${name}" old)
    if(n GREATER old)
      set("macroLayers_${name}" "${covered}")
      set(changed TRUE)
    endif()
  endforeach()
endwhile()

# Marks the layers LAYER_LIST as instantiated for the set that REF names in
# FILE.
function(mark file ref layerList)
  string(REGEX REPLACE "^::" "" ref "${ref}")
  if(ref STREQUAL "" OR NOT ref MATCHES "^[A-Za-z0-9_:]+$")
    return()
  endif()
  set(named)
  foreach(s IN LISTS sets)
    if(s STREQUAL ref OR s MATCHES "::${ref}$")
      list(APPEND named "${s}")
    endif()
  endforeach()
  list(LENGTH named n)
  if(n GREATER 1)
    # Sets of the same short name: the one the file declares or includes.
    string(MAKE_C_IDENTIFIER "${file}" fkey)
    set(near)
    foreach(s IN LISTS named)
      string(MAKE_C_IDENTIFIER "${s}" key)
      get_filename_component(base "${setFile_${key}}" NAME)
      if(setFile_${key} STREQUAL file OR base IN_LIST includes_${fkey})
        list(APPEND near "${s}")
      endif()
    endforeach()
    if(near)
      set(named ${near})
    endif()
  endif()
  foreach(s IN LISTS named)
    string(MAKE_C_IDENTIFIER "${s}" key)
    foreach(l IN LISTS layerList)
      set("done_${key}_${l}" TRUE PARENT_SCOPE)
    endforeach()
  endforeach()
endfunction()

# Splits a record "file|name|a,b,..." into its file, its name and the list
# of its arguments; a record of another shape gives an empty file.
function(unpack record fileVar nameVar argsVar)
  string(REPLACE "|" ";" fields "${record}")
  list(LENGTH fields n)
  if(NOT n EQUAL 3)
    set(${fileVar} "" PARENT_SCOPE)
    return()
  endif()
  list(GET fields 0 file)
  list(GET fields 1 name)
  list(GET fields 2 args)
  string(REPLACE "," ";" args "${args}")
  set(${fileVar} "${file}" PARENT_SCOPE)
  set(${nameVar} "${name}" PARENT_SCOPE)
  set(${argsVar} "${args}" PARENT_SCOPE)
endfunction()

foreach(use IN LISTS uses)
  unpack("${use}" f name args)
  if(NOT f)
    continue()
  endif()
  if(name STREQUAL "TORVANE_INSTANTIATE_LAYER")
    list(LENGTH args n)
    if(n EQUAL 2)
      list(GET args 0 layer)
      list(GET args 1 ref)
      mark("${f}" "${ref}" "${layer}")
    endif()
  elseif(name MATCHES "^TORVANE_INSTANTIATE_LAYER_(${id})$")
    set(layer "${CMAKE_MATCH_1}")
    foreach(ref IN LISTS args)
      mark("${f}" "${ref}" "${layer}")
    endforeach()
  elseif(name IN_LIST macros)
    foreach(ref IN LISTS args)
      mark("${f}" "${ref}" "${macroLayers_${name}}")
    endforeach()
  endif()
endforeach()

foreach(inst IN LISTS explicit)
  unpack("${inst}" f class args)
  if(NOT f)
    continue()
  endif()
  if(DEFINED "familyLayer_${class}")
    foreach(ref IN LISTS args)
      mark("${f}" "${ref}" "${familyLayer_${class}}")
    endforeach()
  endif()
endforeach()

foreach(inc IN LISTS tppIncludes)
  string(REPLACE "|" ";" inc "${inc}")
  list(GET inc 0 f)
  list(GET inc 1 tpp)
  string(MAKE_C_IDENTIFIER "${tpp}" key)
  set(covered)
  foreach(family IN LISTS "tppDefines_${key}")
    if(DEFINED "familyLayer_${family}")
      list(APPEND covered "${familyLayer_${family}}")
    endif()
  endforeach()
  if(NOT covered)
    continue()
  endif()
  # The file names the set where its name is a template argument
  # (`Expr<Ix, JBuiltin>`), outside comments and quotes.
  file(READ "${f}" text)
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "\"[^\"\n]*\"" "" text "${text}")
  foreach(s IN LISTS sets)
    string(REGEX REPLACE "^.*::" "" last "${s}")
    if(text MATCHES "[^A-Za-z0-9_]${last}${ws}*[,>]")
      mark("${f}" "${last}" "${covered}")
    endif()
  endforeach()
endforeach()

# Every listed layer of every set must be marked.
set(problems 0)
foreach(s IN LISTS sets)
  string(MAKE_C_IDENTIFIER "${s}" key)
  set(listed ${setLayers_${key}})
  if("AllLayers" IN_LIST listed)
    list(REMOVE_ITEM listed "AllLayers")
    list(APPEND listed ${layers})
    list(REMOVE_DUPLICATES listed)
  endif()
  set(at ${setLine_${key}})
  file(RELATIVE_PATH where "${ROOT}" "${setFile_${key}}")
  foreach(l IN LISTS listed)
    if(NOT "${l}" IN_LIST layers)
      string(REPLACE ";" ", " known "${layers}")
      message(NOTICE "${where}:${at}: error: builtin set ${s} lists ${l}, which is not a layer (the layers: ${known})")
      math(EXPR problems "${problems} + 1")
    elseif(NOT done_${key}_${l})
      message(NOTICE "${where}:${at}: error: builtin set ${s} lists the ${l} layer, but no file instantiates it "
                     "there: add #include \"${layerFile_${l}}\" and the line TORVANE_INSTANTIATE_LAYER(${l}, ${s}) "
                     "to the set's instances file for that layer (or `template struct ...Family<${s}>;` lines "
                     "for the ${l} families it uses)")
      math(EXPR problems "${problems} + 1")
    endif()
  endforeach()
endforeach()

if(problems GREATER 0)
  message(FATAL_ERROR "${problems} listed layer(s) of builtin sets not instantiated (see above)")
endif()
