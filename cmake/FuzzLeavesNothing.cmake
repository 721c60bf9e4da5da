# One short fuzzing run in a temporary folder of its own, which must be empty afterwards: a target
# that leaves files behind fills the machine's temporary folder run after run.
#   cmake -DEXE=path -DTMP=folder -DARGS="a;b" -P cmake/FuzzLeavesNothing.cmake
file(REMOVE_RECURSE "${TMP}")
file(MAKE_DIRECTORY "${TMP}")
set(ENV{TMPDIR} "${TMP}")
execute_process(COMMAND "${EXE}" ${ARGS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} ended with ${rc}")
endif()
file(GLOB left LIST_DIRECTORIES true "${TMP}/*")
if(left)
  message(FATAL_ERROR "left behind in TMPDIR: ${left}")
endif()
file(REMOVE_RECURSE "${TMP}")
