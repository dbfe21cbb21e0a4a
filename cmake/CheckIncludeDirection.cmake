# Fails when a source file of the line (Layers.cmake) includes a header of a folder that
# is not below its own, or a third-party header its folder may not use.
#
# Both include forms are read and resolved as the compiler would: a quoted include first
# beside the including file, then from the checkout (the one include path); an angle
# include from the checkout, else as a library's or the system's header. An include
# whose path leaves the checkout, a quoted one that resolves nowhere in it, and a header
# of a library Layers.cmake does not list are refused too.
#
#   cmake -DSOURCE_DIR=<checkout> -P CheckIncludeDirection.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# `path` (relative to the checkout, possibly with "." and "..") made plain; "" when it
# leaves the checkout.
function(jib_plain_path path out)
  set(parts "")
  string(REPLACE "/" ";" pieces "${path}")
  foreach(piece ${pieces})
    if(piece STREQUAL "" OR piece STREQUAL ".")
      continue()
    elseif(piece STREQUAL "..")
      list(LENGTH parts n)
      if(n EQUAL 0)
        set(${out} "" PARENT_SCOPE)
        return()
      endif()
      list(POP_BACK parts)
    else()
      list(APPEND parts "${piece}")
    endif()
  endforeach()
  list(JOIN parts "/" plain)
  set(${out} "${plain}" PARENT_SCOPE)
endfunction()

# Where an include of `header` written in `source` leads: sets `<out>_project` to the
# header's path in the checkout ("" when it is not ours) and `<out>_library` to its
# library ("system", a name, or "" when unknown); `<out>_problem` says why it is refused.
function(jib_resolve_include source form header out)
  set(project "")
  set(library "")
  set(problem "")
  get_filename_component(dir "${source}" DIRECTORY)
  jib_plain_path("${dir}/${header}" beside)
  jib_plain_path("${header}" from_top)
  if(form STREQUAL "quoted" AND NOT beside STREQUAL "" AND EXISTS "${SOURCE_DIR}/${beside}")
    set(project "${beside}")
  elseif(NOT from_top STREQUAL "" AND EXISTS "${SOURCE_DIR}/${from_top}")
    set(project "${from_top}")
  elseif(header MATCHES "^\\.\\.?/")
    # Written relative to the including file: it names that place even when it is not
    # there (yet).
    if(form STREQUAL "quoted" AND NOT beside STREQUAL "")
      set(project "${beside}")
    else()
      set(problem "leaves the checkout")
    endif()
  elseif(from_top STREQUAL "")
    set(problem "leaves the checkout")
  else()
    jib_library_of(HEADERS "${header}" library)
    if(NOT library STREQUAL "" AND NOT (form STREQUAL "quoted" AND library STREQUAL "system"))
      # A library's header, or the system's.
    elseif(header MATCHES "/")
      # A path of the checkout that is not there (yet) belongs to its folder.
      set(project "${from_top}")
      set(library "")
    elseif(form STREQUAL "quoted")
      set(problem "resolves nowhere in the checkout")
    else()
      set(problem "is no library's that Layers.cmake lists")
    endif()
  endif()
  set(${out}_project "${project}" PARENT_SCOPE)
  set(${out}_library "${library}" PARENT_SCOPE)
  set(${out}_problem "${problem}" PARENT_SCOPE)
endfunction()

set(violations 0)
foreach(layer ${JIB_LAYERS})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.hpp ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.cc)
  foreach(source ${sources})
    jib_unit_of(${source} from)
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(form quoted)
        set(written "\"${CMAKE_MATCH_1}\"")
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(form angle)
        set(written "<${CMAKE_MATCH_1}>")
      else()
        continue()
      endif()
      set(header "${CMAKE_MATCH_1}")
      jib_resolve_include("${source}" ${form} "${header}" found)
      set(why "")
      if(NOT found_problem STREQUAL "")
        set(why "${found_problem}")
      elseif(NOT found_project STREQUAL "")
        jib_unit_of("${found_project}" to)
        jib_may_use(${from} "${to}" allowed)
        if(NOT allowed)
          set(why "${from} may not include ${to} (${found_project})")
        endif()
      else()
        jib_may_use_library("${source}" ${found_library} allowed)
        if(NOT allowed)
          set(why "${from} may not use ${found_library} here")
        endif()
      endif()
      if(NOT why STREQUAL "")
        message("${source}: includes ${written}: ${why}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} includes run upward or across")
endif()
