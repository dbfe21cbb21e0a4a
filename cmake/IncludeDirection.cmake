# Keeps the folders in the line of Layers.cmake.
#
# Includes: CheckIncludeDirection.cmake runs at every configuration (about a second) and
# stops it on a wrong include; it runs again as a build step whenever a source of the
# line, the check or Layers.cmake changes, so an include edited between configurations
# fails the build. It is a test too (IncludeDirection), beside the check's own test on a
# small tree of wrong includes it must refuse, and allowed ones it must pass (so that a
# check that passes everything, or refuses too much, does not go unnoticed). Links:
# jib_check_link_direction(), run once every folder is added, fails the configuration
# when a library links one of a folder that is not below its own, or an imported
# (third-party) target that the folders of its sources may not use.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

set(jib_include_check ${CMAKE_CURRENT_LIST_DIR}/CheckIncludeDirection.cmake)
add_test(NAME IncludeDirection
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${jib_include_check})
if(PROJECT_NAME STREQUAL "Jibberloo")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${jib_include_check}
    RESULT_VARIABLE jib_include_status OUTPUT_VARIABLE jib_include_out ERROR_VARIABLE jib_include_out)
  if(NOT jib_include_status EQUAL 0)
    string(REGEX MATCHALL "[^\n]*: includes [^\n]*" jib_refused "${jib_include_out}")
    if(jib_refused)
      list(JOIN jib_refused "\n  " jib_include_out)
    endif()
    message(FATAL_ERROR "Includes run upward or across (cmake/Layers.cmake):\n  ${jib_include_out}")
  endif()
  set(jib_line_sources "")
  foreach(layer ${JIB_LAYERS})
    foreach(ext h hpp cpp cc)
      list(APPEND jib_line_sources ${PROJECT_SOURCE_DIR}/${layer}/*.${ext})
    endforeach()
  endforeach()
  file(GLOB_RECURSE jib_line_sources CONFIGURE_DEPENDS ${jib_line_sources})
  set(jib_include_stamp ${PROJECT_BINARY_DIR}/include_direction.stamp)
  add_custom_command(OUTPUT ${jib_include_stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${jib_include_check}
    COMMAND ${CMAKE_COMMAND} -E touch ${jib_include_stamp}
    DEPENDS ${jib_line_sources} ${jib_include_check} ${CMAKE_CURRENT_LIST_DIR}/Layers.cmake
    COMMENT "Checking that every include runs down the line"
    VERBATIM)
  add_custom_target(jib_include_direction ALL DEPENDS ${jib_include_stamp})

  add_test(NAME IncludeDirectionFindsUpwardAndAcrossIncludes
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -P ${PROJECT_SOURCE_DIR}/tests/cmake/CheckIncludeDirectionFixture.cmake)
  add_test(NAME LinkDirectionFindsUpwardAndThirdPartyLinks
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DBINARY_DIR=${PROJECT_BINARY_DIR}/link_direction_fixture
      -P ${PROJECT_SOURCE_DIR}/tests/cmake/CheckLinkDirectionFixture.cmake)
endif()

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

# The imported target `link` as a library of Layers.cmake ("system", a name, or "").
function(jib_library_of_target link out)
  set(${out} "" PARENT_SCOPE)
  if(link MATCHES "^\\$<" OR link MATCHES "^-")
    set(${out} system PARENT_SCOPE)
    return()
  endif()
  jib_library_of(TARGETS "${link}" lib)
  set(${out} "${lib}" PARENT_SCOPE)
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
      # Third-party targets are judged by the files that use them: the linking target
      # must hold a source that Layers.cmake lets use that library (the include check
      # sees that no other file of it includes the library's headers).
      get_target_property(sources ${target} SOURCES)
      get_target_property(source_dir ${target} SOURCE_DIR)
      set(source_paths "")
      foreach(source ${sources})
        if(source MATCHES "^\\$<")
          continue()
        endif()
        get_filename_component(full "${source}" ABSOLUTE BASE_DIR "${source_dir}")
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} "${full}")
        list(APPEND source_paths "${rel}")
      endforeach()
      foreach(link ${links} ${interface_links})
        # "::@(...)" marks links made from another folder's CMakeLists.txt.
        if(link MATCHES "-NOTFOUND$" OR link MATCHES "^::@")
          continue()
        endif()
        if(TARGET "${link}")
          get_target_property(imported "${link}" IMPORTED)
        else()
          set(imported TRUE)
        endif()
        if(NOT imported)
          jib_unit_of_target("${link}" to)
          jib_may_use("${from}" "${to}" allowed)
          if(NOT allowed)
            list(APPEND wrong "${target} (${from}) links ${link} (${to})")
          endif()
          continue()
        endif()
        jib_library_of_target("${link}" lib)
        if(lib STREQUAL "")
          list(APPEND wrong "${target} links ${link}, a library Layers.cmake does not list")
          continue()
        endif()
        set(used_by "")
        foreach(path ${source_paths})
          jib_may_use_library("${path}" ${lib} allowed)
          if(allowed)
            set(used_by "${path}")
            break()
          endif()
        endforeach()
        if(used_by STREQUAL "")
          list(APPEND wrong "${target} (${from}) links ${link} (${lib}), which none of its files may use")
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
