# The include-direction check (CheckIncludeDirection.cmake) as two tests: the checkout
# itself, and a small tree of bad includes it must find, so that a check that passes
# everything does not go unnoticed.
set(jib_include_check ${CMAKE_CURRENT_LIST_DIR}/CheckIncludeDirection.cmake)
add_test(NAME IncludeDirection
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${jib_include_check})
add_test(NAME IncludeDirectionFindsUpwardAndAcrossIncludes
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/tests/cmake/include_direction -P ${jib_include_check})
set_tests_properties(IncludeDirectionFindsUpwardAndAcrossIncludes PROPERTIES
  PASS_REGULAR_EXPRESSION "[^0-9]4 includes run upward or across")
