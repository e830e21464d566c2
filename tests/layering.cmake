# Fails when a file of a library includes a header of a library that is not
# below it. Run as
#   cmake -DSRC=<src folder> -DLIBRARIES="<name>:<dep>,<dep>;..." -P layering.cmake
# LIBRARIES lists every library with the libraries it links directly (the
# build records them, cmake/Subsystems.cmake); a header belongs to the library
# whose folder holds it, and a library may include its own headers and those
# of every library it links, directly or not.
cmake_minimum_required(VERSION 3.25)

set(names)
foreach(entry IN LISTS LIBRARIES)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 name)
  list(LENGTH parts n)
  set(direct_${name})
  if(n GREATER 1)
    list(GET parts 1 deps)
    string(REPLACE "," ";" direct_${name} "${deps}")
  endif()
  list(APPEND names ${name})
endforeach()

# Every library's closure: the libraries below it. The list is in order, so
# each dependency's closure is known when it is needed.
foreach(name IN LISTS names)
  set(below_${name})
  foreach(d IN LISTS direct_${name})
    list(APPEND below_${name} ${d} ${below_${d}})
  endforeach()
  list(REMOVE_DUPLICATES below_${name})
endforeach()

set(count 0)
foreach(name IN LISTS names)
  file(GLOB_RECURSE files "${SRC}/${name}/*.hpp" "${SRC}/${name}/*.tpp" "${SRC}/${name}/*.cpp"
       "${SRC}/${name}/*.def" "${SRC}/${name}/*.in")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      if(EXISTS "${SRC}/${name}/${header}")
        continue()
      endif()
      foreach(other IN LISTS names)
        if(EXISTS "${SRC}/${other}/${header}" AND NOT other IN_LIST below_${name})
          file(RELATIVE_PATH where "${SRC}/.." "${file}")
          message("${where}: error: library ${name} includes \"${header}\" of library ${other}, "
                  "which is not below it (${name} links: ${direct_${name}})")
          math(EXPR count "${count} + 1")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(count GREATER 0)
  message(FATAL_ERROR "${count} include(s) climb the library order")
endif()
