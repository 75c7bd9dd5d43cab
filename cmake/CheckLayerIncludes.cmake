# Run with cmake -P (SOURCE_DIR and LAYERS set): fails when a library's file,
# or a file of its test suite, includes a header of a library at or above its
# own layer that has code behind it (a source file of the same name beside
# it). Pure interfaces -- abstract classes, constants and plain records, with
# no source of their own -- may be included from any layer.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT LAYERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<root> -DLAYERS=<a;b;...> -P CheckLayerIncludes.cmake")
endif()
# The top of the engine sits above every library.
list(APPEND LAYERS engine)

set(failures "")
foreach(layer ${LAYERS})
  list(FIND LAYERS ${layer} own)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp
       ${SOURCE_DIR}/tests/${layer}/*.h ${SOURCE_DIR}/tests/${layer}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" header "${line}")
      string(REGEX REPLACE "/.*$" "" folder "${header}")
      list(FIND LAYERS ${folder} other)
      if(other LESS 0 OR other LESS own OR folder STREQUAL layer)
        continue()
      endif()
      string(REGEX REPLACE "\\.h$" ".cpp" source "${SOURCE_DIR}/${header}")
      if(EXISTS ${source})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        list(APPEND failures "${shown} includes ${header} (layer ${folder} is above ${layer})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Headers with code included from a lower layer:\n  ${text}")
endif()
message(STATUS "Every include from a lower layer names a pure interface")
