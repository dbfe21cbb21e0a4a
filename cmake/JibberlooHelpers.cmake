# jib_linked_libraries(<out> <targets...>): the targets and every library they link,
# directly or through others.
function(jib_linked_libraries out)
  set(found "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET ${lib} OR lib IN_LIST found)
      continue()
    endif()
    list(APPEND found ${lib})
    get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
    if(deps)
      list(APPEND pending ${deps})
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# jib_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [SERIAL]
#              [ONE_PROCESS])
# One GoogleTest program (its main in tests/support, with the program-wide state resets of
# the libraries it links); each of its tests becomes a CTest test carrying LABELS
# ("threaded" tests also run under ThreadSanitizer in CI). SERIAL tests run while no
# other test runs. ONE_PROCESS: the program is one CTest test that runs all its tests in
# one process (steps that read the results of one shared run made in a suite's set-up).
function(jib_add_test)
  cmake_parse_arguments(T "SERIAL;ONE_PROCESS" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  # Test files are compiled unoptimised: the code they test is optimised in its libraries,
  # and optimising GoogleTest's expanded assertions costs a third of their build.
  if(JIB_SANITIZE OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${T_NAME} PRIVATE -O0)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} jib_test_support jib_test_main)
  jib_linked_libraries(linked ${T_LIBS})
  foreach(lib ${linked})
    if(TARGET ${lib}_test_state)
      target_link_libraries(${T_NAME} PRIVATE ${lib}_test_state)
    endif()
  endforeach()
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
  if(T_ONE_PROCESS)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(props)
      set_tests_properties(${T_NAME} ${props})
    endif()
    return()
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    ${props})
endfunction()
