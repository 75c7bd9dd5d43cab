# Runs the sample's media generator twice into fresh folders and fails unless
# both runs wrote the same files with the same bytes: the generated media must
# not depend on the time, the memory or anything but the generator's code.
#   cmake -DGENERATOR=<sample_assets> -DWORK=<scratch folder> -P CheckSampleAssetsRepeat.cmake
if(NOT GENERATOR OR NOT WORK)
  message(FATAL_ERROR "GENERATOR and WORK are needed")
endif()

file(REMOVE_RECURSE ${WORK})
foreach(run first second)
  execute_process(COMMAND ${GENERATOR} ${WORK}/${run} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the ${run} run failed: ${result}")
  endif()
  file(GLOB_RECURSE files RELATIVE ${WORK}/${run} ${WORK}/${run}/*)
  list(SORT files)
  set(files_${run} ${files})
endforeach()

if(NOT files_first STREQUAL files_second)
  message(FATAL_ERROR "the runs wrote different files:\n${files_first}\n${files_second}")
endif()
list(LENGTH files_first count)
if(count EQUAL 0)
  message(FATAL_ERROR "the generator wrote nothing")
endif()
foreach(file IN LISTS files_first)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/first/${file} ${WORK}/second/${file}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${file} differs between the runs")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${count} files, the same bytes both times")
