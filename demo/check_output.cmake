# Runs `qxtool --code-page 1252 COMMAND FILE` and fails unless it exits with 0 and
# its output matches each of EXPECT_1 .. EXPECT_9 (regular expressions).
# A PASS_REGULAR_EXPRESSION test property alone would ignore the exit status.
#
#   cmake -DQXTOOL=path -DCOMMAND=info -DFILE=path -DEXPECT_1=regex ... -P check_output.cmake

execute_process(COMMAND ${QXTOOL} --code-page 1252 ${COMMAND} ${FILE}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qxtool ${COMMAND} exited with ${status}: ${errors}")
endif()
foreach(i RANGE 1 9)
  if(DEFINED EXPECT_${i} AND NOT output MATCHES "${EXPECT_${i}}")
    message(FATAL_ERROR "The output of qxtool ${COMMAND} lacks \"${EXPECT_${i}}\"")
  endif()
endforeach()
