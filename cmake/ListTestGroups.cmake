# Run in script mode after a test suite is linked: lists its GoogleTest cases
# and writes the ctest entries that run them.
#
# Every case of a test fixture runs in one process (ctest entry "Fixture.*"):
# starting a sanitized suite costs about a second, which across thousands of
# short cases was most of the test run. The cases of the fixtures named in
# SLOW_FIXTURES (whole-game runs, crash loops, long writers) each keep an entry
# of their own, so that they spread across cores; they are started first.
#
# Input: PARAMS, a file that sets TEST_EXECUTABLE, OUTPUT, WORKING_DIRECTORY,
# ENVIRONMENT and SLOW_FIXTURES.
cmake_minimum_required(VERSION 3.25)
include(${PARAMS})

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} ${TEST_EXECUTABLE} --gtest_list_tests
  WORKING_DIRECTORY ${WORKING_DIRECTORY}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${status}):\n${listing}\n${errors}")
endif()

# Case names are C++ identifiers (with "/" for instantiations): no character
# of CMake's list syntax.
string(REPLACE "\n" ";" lines "${listing}")

set(fixture "")
set(fixtures "")
foreach(line IN LISTS lines)
  # Parameterised and typed cases carry a comment after their name.
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^[^ ]")
    string(REGEX REPLACE "\\.$" "" fixture "${line}")
    list(APPEND fixtures "${fixture}")
    set(cases_${fixture} "")
  else()
    string(STRIP "${line}" case)
    list(APPEND cases_${fixture} "${case}")
  endif()
endforeach()

function(bracket out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

set(script "")
bracket(exe "${TEST_EXECUTABLE}")
bracket(dir "${WORKING_DIRECTORY}")
bracket(env "${ENVIRONMENT}")
macro(add_entry name filter cost)
  bracket(quoted_name "${name}")
  bracket(quoted_filter "--gtest_filter=${filter}")
  string(APPEND script
    "add_test(${quoted_name} ${exe} ${quoted_filter})\n"
    "set_tests_properties(${quoted_name} PROPERTIES WORKING_DIRECTORY ${dir} ENVIRONMENT ${env} COST ${cost})\n")
endmacro()

foreach(fixture IN LISTS fixtures)
  list(LENGTH cases_${fixture} count)
  if(count EQUAL 0)
    continue()
  endif()
  if(fixture IN_LIST SLOW_FIXTURES)
    foreach(case IN LISTS cases_${fixture})
      add_entry("${fixture}.${case}" "${fixture}.${case}" 1000)
    endforeach()
  else()
    add_entry("${fixture}.*" "${fixture}.*" ${count})
  endif()
endforeach()

file(WRITE ${OUTPUT} "${script}")
