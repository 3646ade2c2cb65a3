# Runs one replay with a temporary folder of its own (TMPDIR) and fails when
# the replay fails or leaves anything in that folder.
#
#   cmake -DPROGRAM=... -DTARGET=... -DSEEDS=... -DTEMP=... -P RunInOwnTemp.cmake
file(REMOVE_RECURSE "${TEMP}")
file(MAKE_DIRECTORY "${TEMP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${TEMP}" "${PROGRAM}" "${TARGET}" "${SEEDS}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzz_replay ${TARGET} ended with ${result}")
endif()
file(GLOB left "${TEMP}/*")
if(left)
  message(FATAL_ERROR "fuzz_replay ${TARGET} left behind: ${left}")
endif()
file(REMOVE_RECURSE "${TEMP}")
