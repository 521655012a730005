# A PostgreSQL run whose server cannot start fails under CI (CI=true) and is
# skipped with the reason elsewhere. ctest runs this (tst_serverless_runs)
# with the server programs looked for in NO_SERVER_DIR, which has none, on
# SERVER_TEST (a program whose main needs the server: 77 to skip) and on
# CASE_TEST's case CASE (one that needs it, through VOR_SKIP_UNLESS_CI).
set(ENV{VOR_TEST_POSTGRES_BIN} "${NO_SERVER_DIR}")
set(reason "no PostgreSQL server programs (initdb, postgres) in ${NO_SERVER_DIR}")

# expect(WHAT STATUS COMMAND ... TEXTS ...): the command ends with STATUS and
# says every one of TEXTS.
function(expect what status)
  cmake_parse_arguments(E "" "" "COMMAND;TEXTS" ${ARGN})
  execute_process(COMMAND ${E_COMMAND} RESULT_VARIABLE got OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT got STREQUAL status)
    message(FATAL_ERROR "${what}: status ${got}, expected ${status}\n${out}${err}")
  endif()
  foreach(text IN LISTS E_TEXTS)
    string(FIND "${out}${err}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what}: no \"${text}\" in\n${out}${err}")
    endif()
  endforeach()
endfunction()

unset(ENV{CI})
expect("the server's program on a developer's machine" 77 COMMAND "${SERVER_TEST}"
  TEXTS "PostgreSQL cases skipped: ${reason}")
expect("the case on a developer's machine" 0 COMMAND "${CASE_TEST}" "${CASE}"
  TEXTS "SKIP   : " "no PostgreSQL server: ${reason}")

set(ENV{CI} true)
expect("the server's program under CI" 1 COMMAND "${SERVER_TEST}"
  TEXTS "PostgreSQL cases failed: no server under CI: ${reason}")
expect("the case under CI" 1 COMMAND "${CASE_TEST}" "${CASE}"
  TEXTS "FAIL!  : " "no PostgreSQL server: ${reason}")
