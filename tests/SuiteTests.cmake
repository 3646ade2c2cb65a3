# Run by CTest before the tests (one include file per test program): lists the
# program's GoogleTest suites and adds one CTest test "<program>.<Suite>" per
# suite, run as `<program> --gtest_filter=<Suite>.*`. One process per suite
# rather than per test case keeps process start under the sanitizers cheap;
# GoogleTest's own output names each failing test and its message. The list
# is kept beside the program and read again only when the program changed.
#
# Set by the caller: PROGRAM, NAME, LIST_FILE, LABELS, ENVIRONMENT, WORKDIR,
# PORT_SUITES (suites that share the resource lock of the TCP port).
if(NOT EXISTS "${PROGRAM}")
  add_test("${NAME}_NOT_BUILT" "${NAME}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${LIST_FILE}" OR "${PROGRAM}" IS_NEWER_THAN "${LIST_FILE}")
  execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${WORKDIR}"
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                  RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(WARNING "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
    add_test("${NAME}_LIST_FAILED" "${NAME}_LIST_FAILED")
    return()
  endif()
  # Suite lines start in column one ("Suite." or "Prefix/Suite/0.  # TypeParam = ...");
  # test case lines are indented.
  string(REGEX MATCHALL "\n[^ \n#][^ \n]*\\." suites "\n${listing}")
  set(script "")
  foreach(suite IN LISTS suites)
    string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${suite}")
    set(lock "")
    list(FIND PORT_SUITES "${suite}" at)
    if(NOT at EQUAL -1)
      set(lock " RESOURCE_LOCK tcp_port")
    endif()
    string(APPEND script
      "add_test([==[${NAME}.${suite}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${NAME}.${suite}]==] PROPERTIES\n"
      "  LABELS [==[${LABELS}]==] WORKING_DIRECTORY [==[${WORKDIR}]==]\n"
      "  ENVIRONMENT [==[${ENVIRONMENT}]==]${lock})\n")
  endforeach()
  file(WRITE "${LIST_FILE}" "${script}")
endif()
include("${LIST_FILE}")
