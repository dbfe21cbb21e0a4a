# Fails when a source file includes a header of a folder that is not below its own.
# The folders form a line, each including (and linking) only what comes before it:
#
#   platform, audio, online, animation, recording, sharing, app, frontend
#
# audio/fft and audio/ConvertAudio are libraries of their own under the rest of audio/:
# they include platform/ and themselves only. Quoted includes are checked; includes of
# other folders (tests/, the build's generated files) and angle-bracket includes are not.
#
#   cmake -DSOURCE_DIR=<checkout> -P CheckIncludeDirection.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()

set(layers platform audio online animation recording sharing app frontend)
set(own_libraries audio/fft audio/ConvertAudio)

# The unit a path (relative to the checkout) belongs to: one of own_libraries, a layer,
# or "" for anything unchecked.
function(unit_of path out)
  foreach(lib ${own_libraries})
    if(path MATCHES "^${lib}/")
      set(${out} ${lib} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(top IN_LIST layers)
    set(${out} ${top} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(layer_of unit out)
  string(REGEX MATCH "^[^/]+" top "${unit}")
  list(FIND layers ${top} index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

function(may_include from to out)
  set(${out} TRUE PARENT_SCOPE)
  if(to STREQUAL "" OR to STREQUAL from OR to STREQUAL "platform")
    return()
  endif()
  if(from IN_LIST own_libraries)
    set(${out} FALSE PARENT_SCOPE) # only platform/ and itself
    return()
  endif()
  layer_of(${from} from_layer)
  layer_of(${to} to_layer)
  if(to_layer GREATER from_layer)
    set(${out} FALSE PARENT_SCOPE)
  elseif(to_layer EQUAL from_layer AND NOT to IN_LIST own_libraries)
    # Within one layer, only its own libraries below it (audio/ including audio/fft).
    if(NOT to STREQUAL from)
      set(${out} FALSE PARENT_SCOPE)
    endif()
  endif()
endfunction()

set(violations 0)
foreach(layer ${layers})
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.hpp ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.cc)
  foreach(source ${sources})
    unit_of(${source} from)
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      unit_of(${header} to)
      may_include(${from} "${to}" allowed)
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
