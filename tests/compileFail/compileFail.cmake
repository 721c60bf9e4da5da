# compile_fail_tests(PREFIX SOURCE INCLUDES dirs... CASES "n|regex"...)
# One test per case: the source compiled with -DCASE=n must be refused with a diagnostic that
# matches regex; case 0, the control, must compile.
include_guard(GLOBAL)

function(compile_fail_tests prefix)
  cmake_parse_arguments(PARSE_ARGV 1 A "" "SOURCE" "INCLUDES;CASES")
  foreach(c "0|" ${A_CASES})
    string(REPLACE "|" ";" c "${c}")
    list(GET c 0 n)
    list(GET c 1 expect)
    add_test(NAME ${prefix}.compileFail.${n}
      COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DCASE=${n} "-DEXPECT=${expect}"
              -DSOURCE=${A_SOURCE} "-DINCLUDES=${A_INCLUDES}"
              -P ${CMAKE_SOURCE_DIR}/tests/compileFail/checkCompileFails.cmake)
    set_tests_properties(${prefix}.compileFail.${n} PROPERTIES LABELS unit)
  endforeach()
endfunction()
