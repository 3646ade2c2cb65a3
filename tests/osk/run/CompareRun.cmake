# Runs one script with osk_run and compares its output, error text and exit
# code with what the files beside the script expect (see ../CMakeLists.txt);
# with LATER set, as later entries (osk_run --later).
if(LATER)
  set(later_flag --later)
endif()
execute_process(
  COMMAND ${OSK_RUN} ${later_flag} ${SCRIPT}
  WORKING_DIRECTORY ${ROOT}
  OUTPUT_VARIABLE actual_out
  ERROR_VARIABLE actual_err
  RESULT_VARIABLE actual_code
  TIMEOUT 120)

file(READ ${EXPECTED}.out expected_out)
if(EXISTS ${EXPECTED}.err)
  file(READ ${EXPECTED}.err expected_err)
  set(expected_code 1)
else()
  set(expected_err "")
  set(expected_code 0)
endif()

set(failed FALSE)
if(NOT actual_code STREQUAL expected_code)
  message("exit code ${actual_code}, expected ${expected_code}")
  set(failed TRUE)
endif()
if(NOT actual_out STREQUAL expected_out)
  message("standard output differs.\n--- expected:\n${expected_out}--- found:\n${actual_out}---")
  set(failed TRUE)
endif()
if(NOT actual_err STREQUAL expected_err)
  message("standard error differs.\n--- expected:\n${expected_err}--- found:\n${actual_err}---")
  set(failed TRUE)
endif()
if(failed)
  message(FATAL_ERROR "${SCRIPT} failed")
endif()
