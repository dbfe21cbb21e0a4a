# The line the folders form, each including and linking only what comes before it:
#
#   platform, audio, online, animation, recording, sharing, app, frontend
#
# audio/fft and audio/ConvertAudio are libraries of their own under the rest of audio/:
# they include and link platform/ and themselves only. Used by the include check
# (CheckIncludeDirection.cmake) and the link check (IncludeDirection.cmake).
set(JIB_LAYERS platform audio online animation recording sharing app frontend)
set(JIB_OWN_LIBRARIES audio/fft audio/ConvertAudio)

# The unit a path (relative to the checkout) belongs to: one of JIB_OWN_LIBRARIES, a
# layer, or "" for anything outside the line (tests/, tools/, generated files).
function(jib_unit_of path out)
  foreach(lib ${JIB_OWN_LIBRARIES})
    if(path STREQUAL lib OR path MATCHES "^${lib}/")
      set(${out} ${lib} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(top IN_LIST JIB_LAYERS)
    set(${out} ${top} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Whether unit `from` may include or link unit `to`.
function(jib_may_use from to out)
  set(${out} TRUE PARENT_SCOPE)
  if(to STREQUAL "" OR to STREQUAL from OR to STREQUAL "platform")
    return()
  endif()
  if(from IN_LIST JIB_OWN_LIBRARIES)
    set(${out} FALSE PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^[^/]+" from_top "${from}")
  string(REGEX MATCH "^[^/]+" to_top "${to}")
  list(FIND JIB_LAYERS ${from_top} from_layer)
  list(FIND JIB_LAYERS ${to_top} to_layer)
  if(to_layer GREATER from_layer)
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
