# Configures tests/cmake/link_direction and passes when the link check fails it with each
# of its wrong links named (and nothing else).
#   cmake -DSOURCE_DIR=<checkout> -DBINARY_DIR=<scratch> -P CheckLinkDirectionFixture.cmake
file(REMOVE_RECURSE ${BINARY_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/cmake/link_direction -B ${BINARY_DIR}
    -DJIB_CMAKE_DIR=${SOURCE_DIR}/cmake
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "the link check passed a project that links upward:\n${all}")
endif()
set(links
    "fixture_audio \\(audio\\) links fixture_app \\(app\\)"
    "fixture_foundation \\(platform/foundation\\) links fixture_ui \\(platform/ui\\)"
    "fixture_audio \\(audio\\) links PkgConfig::CURL \\(curl\\), which none of its files may use"
    "fixture_foundation links ZLIB::ZLIB, a library Layers.cmake does not list")
list(LENGTH links want)
foreach(expected IN LISTS links)
  if(NOT all MATCHES "${expected}")
    message(FATAL_ERROR "the link check did not name \"${expected}\":\n${all}")
  endif()
endforeach()
string(REGEX MATCHALL "\n    [a-z_]+ [^\n]*" named "${all}")
list(LENGTH named count)
if(NOT count EQUAL want)
  message(FATAL_ERROR "the link check named ${count} links, not ${want}:\n${all}")
endif()
message("the link check names all ${want} wrong links")
