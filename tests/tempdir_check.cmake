# A test program leaves nothing in the temporary folder once it ends, parameterised tests
# (whose names hold a slash, and so a folder of their own) included.
#   cmake -DPROGRAM=<test program> -DFILTER=<gtest filter> -DWORK=<folder> -P tempdir_check.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK} ${PROGRAM} --gtest_filter=${FILTER}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "PASSED  \\] 1 test")
    message(FATAL_ERROR "the test did not pass alone (${rc}):\n${out}")
endif()
file(GLOB left ${WORK}/*)
file(REMOVE_RECURSE ${WORK})
if(left)
    message(FATAL_ERROR "left in the temporary folder: ${left}")
endif()
