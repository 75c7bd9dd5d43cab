# Runs a tool in an empty folder with "--help" and with an option it does not
# know, and fails unless the help is its usage on standard output with status
# 0, the unknown option is named on standard error with a status other than 0,
# and neither run wrote anything (a tool that took "--help" for its output
# folder used to fill a folder of that name).
#   cmake -DTOOL=<program> -DWORK=<scratch folder> [-DSHOT_FOLDER_CHECK=ON] -P CheckToolArguments.cmake
# With SHOT_FOLDER_CHECK (idle_figures), its shot folder is made before
# anything is measured, and one that cannot be made ends the run with a
# message and a status other than 0.
if(NOT TOOL OR NOT WORK)
  message(FATAL_ERROR "TOOL and WORK are needed")
endif()
get_filename_component(name ${TOOL} NAME)

function(expect_empty_work what)
  file(GLOB left RELATIVE ${WORK} ${WORK}/*)
  if(left)
    message(FATAL_ERROR "${name} ${what} wrote ${left}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

execute_process(COMMAND ${TOOL} --help WORKING_DIRECTORY ${WORK} TIMEOUT 60
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${name} --help ended with ${result}:\n${err}")
endif()
if(NOT out MATCHES "usage:[ \t\r\n]+${name}")
  message(FATAL_ERROR "${name} --help printed no usage:\n${out}")
endif()
expect_empty_work("--help")

# Two more words, so that a tool taking the option for a folder or a file
# has all it needs to go ahead.
execute_process(COMMAND ${TOOL} --no-such-option first second WORKING_DIRECTORY ${WORK} TIMEOUT 60
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "${name} took an unknown option:\n${out}${err}")
endif()
if(NOT err MATCHES "--no-such-option")
  message(FATAL_ERROR "${name} did not name the unknown option (status ${result}):\n${err}")
endif()
expect_empty_work("--no-such-option")

if(SHOT_FOLDER_CHECK)
  # A folder in the way of the shot folder's parent: it cannot be made.
  file(WRITE ${WORK}/taken "")
  execute_process(COMMAND ${TOOL} --memory-only --memory-shots ${WORK}/taken/shots ${TOOL}
                  WORKING_DIRECTORY ${WORK} TIMEOUT 60 RESULT_VARIABLE result ERROR_VARIABLE err)
  if(result EQUAL 0 OR NOT err MATCHES "shot folder")
    message(FATAL_ERROR "${name} went on without its shot folder (status ${result}):\n${err}")
  endif()
  # A missing one is made before anything else: with a hook that is not
  # there the run then stops at once.
  execute_process(COMMAND ${TOOL} --memory-only --memory-shots ${WORK}/new/shots --hook ${WORK}/no-hook.so ${TOOL}
                  WORKING_DIRECTORY ${WORK} TIMEOUT 60 RESULT_VARIABLE result ERROR_VARIABLE err)
  if(NOT IS_DIRECTORY ${WORK}/new/shots)
    message(FATAL_ERROR "${name} did not make its shot folder (status ${result}):\n${err}")
  endif()
endif()

file(REMOVE_RECURSE ${WORK})
message(STATUS "${name}: --help and an unknown option answered")
