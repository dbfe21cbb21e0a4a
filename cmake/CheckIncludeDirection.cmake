# Fails when a source file includes a header of a folder that is not below its own in
# the line of Layers.cmake. Quoted includes are checked; includes of folders outside the
# line (tests/, generated files) and angle-bracket includes are not.
#
#   cmake -DSOURCE_DIR=<checkout> -P CheckIncludeDirection.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

set(violations 0)
foreach(layer ${JIB_LAYERS})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.hpp ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.cc)
  foreach(source ${sources})
    jib_unit_of(${source} from)
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      jib_unit_of(${header} to)
      jib_may_use(${from} "${to}" allowed)
      if(NOT allowed)
        message("${source}: includes \"${header}\": ${from} may not include ${to}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations GREATER 0)
  message(FATAL_ERROR "${violations} includes run upward or across")
endif()
