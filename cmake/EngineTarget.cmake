# Compile settings shared by every target of our own.
#  - sources are UTF-8, narrow literals become Shift-JIS as the game data is;
#  - float results must not depend on whether the compiler fuses multiply-adds;
#  - warnings are errors in our code only (third-party headers are system headers);
#    GCC 12's -Wrestrict misfires on std::string concatenation in optimised builds
#    (GCC bug 105329), so it is off; the sanitizer build sees real overlaps.
function(engine_target_options target)
  if(ENGINE_FUZZ)
    # The fuzz build (clang) cannot take -fexec-charset=CP932; literals stay
    # UTF-8 there, which changes no memory behaviour. Warnings are the GCC
    # builds' business.
    target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -ffp-contract=off)
  else()
    target_compile_options(${target} PRIVATE
      -finput-charset=UTF-8 -fexec-charset=CP932
      -ffp-contract=off
      -Wall -Wextra -Wformat-security -Werror -Wno-restrict)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Test, benchmark and fuzz-harness sources are compiled for one run each; the
# libraries they drive carry the optimisation. The test command compiles them
# with ENGINE_TEST_CODE_FLAGS=-O0, which halves their cost under the sanitizers
# without slowing the engine code the tests run.
set(ENGINE_TEST_CODE_FLAGS "" CACHE STRING "Extra compile flags for test, benchmark and fuzz-harness sources")
# Compiling a suite's files in batches shares the headers and the inline code
# they instantiate between the files of a batch: less than half the cost of
# compiling them one by one. Off by default, so that an edit while developing
# recompiles one file; the test command turns it on.
option(ENGINE_UNITY_TESTS "Compile each test suite's files in batches (unity build)" OFF)
# Test files are small beside the GoogleTest code each batch instantiates, so a
# suite's batches hold sixteen files: the shared part is paid half as often.
set(ENGINE_UNITY_TEST_BATCH_SIZE 16 CACHE STRING "Files per batch of a unity-built test suite")

# The libraries compiled the same way: every file parses the same standard
# headers and emits the same inline code again (std::string, std::vector, the
# sanitizer checks in each copy), which is most of a library's build; in
# batches that is paid once a batch. Library batches hold sixteen files: a
# library's files are small next to the headers they share, and batches of
# sixteen cost a quarter less CPU than batches of eight. Library files whose
# file-local names clash are listed in cmake/LibraryUnitySkip.cmake and
# compile on their own.
option(ENGINE_UNITY_LIBRARIES "Compile each engine library's files in batches (unity build)" OFF)
set(ENGINE_UNITY_LIBRARY_BATCH_SIZE 16 CACHE STRING "Files per batch of a unity-built library")
include(${CMAKE_CURRENT_LIST_DIR}/LibraryUnitySkip.cmake)

# Puts the target's files into unity batches of the given size, leaving out
# the listed ones.
function(engine_unity_batches target batch_size skip_list)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
  get_target_property(sources ${target} SOURCES)
  foreach(source ${sources})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    if(relative IN_LIST ${skip_list})
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(engine_test_code_options target)
  engine_target_options(${target})
  if(ENGINE_TEST_CODE_FLAGS)
    separate_arguments(flags UNIX_COMMAND "${ENGINE_TEST_CODE_FLAGS}")
    target_compile_options(${target} PRIVATE ${flags})
  endif()
endfunction()

# engine_shared_headers(<name> LINK <target>... HEADERS <header>...): an
# object library that only precompiles the headers given, compiled as the
# test code of a program is (what the targets linked bring included). The
# programs compiled that way reuse it (target_precompile_headers(<program>
# REUSE_FROM <name>)): the headers are compiled once for all of them instead
# of once for each.
function(engine_shared_headers name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK;HEADERS")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers of ${name}, nothing more.\n")
  add_library(${name} OBJECT ${source})
  engine_test_code_options(${name})
  # A precompiled header serves only code compiled with its own code model:
  # the programs' (-fPIE), not a library's (-fPIC).
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIE)
  target_link_libraries(${name} PRIVATE ${arg_LINK})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

# One static library per subsystem folder, made of the .cpp files of that folder
# and its subfolders. `main.cpp` files are program entries, never library code.
function(engine_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  engine_target_options(${name})
  if(ENGINE_UNITY_LIBRARIES)
    engine_unity_batches(${name} ${ENGINE_UNITY_LIBRARY_BATCH_SIZE} ENGINE_LIBRARY_UNITY_SKIP)
  endif()
endfunction()

# One GoogleTest executable per test folder, linking only the libraries named
# (a subsystem's suite names its own library, which brings what it stands on),
# so a test that reaches a layer above its library fails to link.
function(engine_test_suite name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  engine_test_code_options(test_${name})
  # Every suite file includes GoogleTest and the same few standard headers:
  # they are compiled once for all the suites (see tests/CMakeLists.txt).
  target_precompile_headers(test_${name} REUSE_FROM test_headers)
  if(ENGINE_UNITY_TESTS)
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ENGINE_UNITY_TEST_BATCH_SIZE})
    # Files whose file-local names (helpers, fixtures, macros) clash with
    # another file of their suite compile on their own.
    foreach(source ${sources})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
      if(relative IN_LIST ENGINE_UNITY_SKIP)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  # GCC 12 at -O3 reports byte-building test fixtures (push_back, then a range
  # insert) as overflows and overreads that are not there (false positives).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(test_${name} PRIVATE -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
  endif()
  target_link_libraries(test_${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  engine_add_test_groups(test_${name})
endfunction()

# The ctest entries of a test suite, written when it is linked (see
# cmake/ListTestGroups.cmake): one entry per fixture, one per case of the
# fixtures listed in ENGINE_SLOW_TEST_FIXTURES. Until the suite is built, one
# failing entry says so.
function(engine_add_test_groups target)
  set(groups ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake)
  set(params ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_params.cmake)
  file(GENERATE OUTPUT ${params} CONTENT
"set(TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])
set(OUTPUT [==[${groups}]==])
set(WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(ENVIRONMENT SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)
set(SLOW_FIXTURES [==[${ENGINE_SLOW_TEST_FIXTURES}]==])
")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPARAMS=${params} -P ${PROJECT_SOURCE_DIR}/cmake/ListTestGroups.cmake
    BYPRODUCTS ${groups}
    VERBATIM)
  set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${stub}
"if(EXISTS [==[${groups}]==])
  include([==[${groups}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${stub})
endfunction()
