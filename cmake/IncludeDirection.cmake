# Keeps the folders in the line of Layers.cmake.
#
# Includes: CheckIncludeDirection.cmake as two tests, the checkout itself and a small
# tree of bad includes it must find (so that a check that passes everything does not go
# unnoticed). Links: jib_check_link_direction(), run once every folder is added, fails
# the configuration when a library links one of a folder that is not below its own.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

set(jib_include_check ${CMAKE_CURRENT_LIST_DIR}/CheckIncludeDirection.cmake)
add_test(NAME IncludeDirection
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${jib_include_check})
add_test(NAME IncludeDirectionFindsUpwardAndAcrossIncludes
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/tests/cmake/include_direction -P ${jib_include_check})
set_tests_properties(IncludeDirectionFindsUpwardAndAcrossIncludes PROPERTIES
  PASS_REGULAR_EXPRESSION "[^0-9]4 includes run upward or across")

# The unit of the folder that defines `target`; "" for imported and outside targets.
function(jib_unit_of_target target out)
  set(${out} "" PARENT_SCOPE)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    return()
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  jib_unit_of("${rel}" unit)
  set(${out} "${unit}" PARENT_SCOPE)
endfunction()

function(jib_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    jib_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(jib_check_link_direction)
  set(wrong "")
  foreach(layer ${JIB_LAYERS})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${layer}/CMakeLists.txt)
      continue()
    endif()
    jib_targets_below(${PROJECT_SOURCE_DIR}/${layer} targets)
    foreach(target ${targets})
      jib_unit_of_target(${target} from)
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
      foreach(link ${links} ${interface_links})
        jib_unit_of_target("${link}" to)
        jib_may_use("${from}" "${to}" allowed)
        if(NOT allowed)
          list(APPEND wrong "${target} (${from}) links ${link} (${to})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(wrong)
    list(REMOVE_DUPLICATES wrong)
    list(JOIN wrong "\n  " lines)
    message(FATAL_ERROR "Libraries link upward or across:\n  ${lines}")
  endif()
endfunction()
