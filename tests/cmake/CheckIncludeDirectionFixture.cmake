# Runs the include check on tests/cmake/include_direction and passes when it fails that
# tree with exactly the refusals its EXPECTED file lists (one a line, as the check prints
# them): every wrong include found, and no allowed one refused.
#   cmake -DSOURCE_DIR=<checkout> -P CheckIncludeDirectionFixture.cmake
cmake_minimum_required(VERSION 3.25)
set(tree ${SOURCE_DIR}/tests/cmake/include_direction)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${SOURCE_DIR}/cmake/CheckIncludeDirection.cmake
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(all "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "the include check passed a tree with wrong includes:\n${all}")
endif()
string(REGEX MATCHALL "[^\n]+: includes [^\n]+" found "${all}")
file(STRINGS ${tree}/EXPECTED expected)
set(wrong "")
foreach(line ${expected})
  if(NOT line IN_LIST found)
    string(APPEND wrong "\n  not refused: ${line}")
  endif()
endforeach()
foreach(line ${found})
  if(NOT line IN_LIST expected)
    string(APPEND wrong "\n  refused, not expected: ${line}")
  endif()
endforeach()
list(LENGTH expected count)
if(NOT all MATCHES "[^0-9]${count} includes run upward or across")
  string(APPEND wrong "\n  the check does not count ${count} refusals")
endif()
if(wrong)
  message(FATAL_ERROR "the include check's refusals differ from ${tree}/EXPECTED:${wrong}\n\n${all}")
endif()
message("the include check refuses the ${count} includes EXPECTED lists, and only those")
