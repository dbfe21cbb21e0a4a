# jib_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [SERIAL])
# One GoogleTest program; each of its tests becomes a CTest test carrying LABELS
# ("threaded" tests also run under ThreadSanitizer in CI, which builds only the target
# jib_threaded_tests: these programs and what they link). SERIAL tests run while no other
# test runs.
function(jib_add_test)
  cmake_parse_arguments(T "SERIAL" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} jib_test_support GTest::gmock GTest::gtest_main)
  # GoogleTest and GoogleMock are a third of what a test file costs to compile: parse them
  # once per program.
  if(JIB_TEST_PCH)
    target_precompile_headers(${T_NAME} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
    if(JIB_CCACHE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${T_NAME} PRIVATE -fpch-preprocess)
    endif()
  endif()
  if("threaded" IN_LIST T_LABELS)
    add_dependencies(jib_threaded_tests ${T_NAME})
  endif()
  set(props "")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(props)
    set(props PROPERTIES ${props})
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    ${props})
endfunction()
