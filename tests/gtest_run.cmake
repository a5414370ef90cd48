# Runs one ctest test of a GoogleTest program and judges what the program's exit code cannot
# tell: a test that ends the process with 0 would leave the tests after it unrun, and a
# skipped test would count as passed.
#   PROGRAM  the test program
#   RESULTS  where this ctest test keeps its report (RESULTS.xml) and its running mark
#   SHARDS, INDEX  the GoogleTest shard to run (none: all its tests)
#   FILTER   the GoogleTest filter (none: every test)
#   MAY_SKIP ON for the tests that may skip: when every one of them skipped, this says
#            K7Q_ALL_SKIPPED, which the ctest test takes as skipped. A skip anywhere else fails.
# It costs one cmake start per ctest test, as setting the shard's environment would anyway;
# the program still runs all its tests in one process.
cmake_minimum_required(VERSION 3.20)

set(_xml "${RESULTS}.xml")
set(_running "${RESULTS}.running")
# GoogleTest writes the report at its end and removes the running mark at its end; both are
# made ready here so that a report or a mark of an earlier run cannot speak for this one,
# and an end before GoogleTest even starts leaves the mark too.
file(REMOVE "${_xml}")
file(WRITE "${_running}" "")
set(ENV{GTEST_OUTPUT} "xml:${_xml}")
set(ENV{TEST_PREMATURE_EXIT_FILE} "${_running}")
if(DEFINED SHARDS)
    set(ENV{GTEST_TOTAL_SHARDS} "${SHARDS}")
    set(ENV{GTEST_SHARD_INDEX} "${INDEX}")
endif()
if(DEFINED FILTER)
    set(ENV{GTEST_FILTER} "${FILTER}")
endif()

execute_process(COMMAND "${PROGRAM}" RESULT_VARIABLE _rc)

if(EXISTS "${_running}")
    message(FATAL_ERROR "The test program ended (${_rc}) before its tests did: the test started last "
                        "above ended it, and the tests after it never ran.")
endif()
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "The test program ended with ${_rc}.")
endif()
if(NOT EXISTS "${_xml}")
    message(FATAL_ERROR "The test program wrote no report of its tests (${_xml}).")
endif()

file(READ "${_xml}" _report)
string(REGEX MATCHALL "<testcase [^>]*status=\"run\"" _ran "${_report}")
list(LENGTH _ran _ran)
string(REGEX MATCHALL "<testcase name=\"[^\"]*\"[^>]*result=\"skipped\"[^>]*classname=\"[^\"]*\"" _cases
       "${_report}")
set(_skipped "")
foreach(_case IN LISTS _cases)
    string(REGEX REPLACE "^<testcase name=\"([^\"]*)\".*classname=\"([^\"]*)\"$" "\\2.\\1" _case "${_case}")
    list(APPEND _skipped "${_case}")
endforeach()
list(LENGTH _skipped _nskipped)
list(JOIN _skipped ", " _names)

# A run of no test at all (a filter that matches nothing, a shard past the last test)
# would pass while testing nothing.
if(_ran EQUAL 0)
    if(MAY_SKIP)
        message(FATAL_ERROR "No test matches ${FILTER}: the tests that may skip are named in "
                            "tests/CMakeLists.txt as they are in their files.")
    endif()
    message(FATAL_ERROR "No test ran (filter '${FILTER}', shard ${INDEX} of ${SHARDS}): the shard "
                        "counts in tests/CMakeLists.txt must not outnumber a program's tests, and "
                        "a filter must name tests as they are in their files.")
endif()
if(MAY_SKIP)
    if(_nskipped EQUAL _ran)
        message("K7Q_ALL_SKIPPED: ${_names} (the reason is in the output above)")
    elseif(_nskipped GREATER 0)
        message(FATAL_ERROR "Some of these tests ran and some skipped (${_names}): tests that "
                            "skip for different causes need ctest tests of their own.")
    endif()
elseif(_nskipped GREATER 0)
    message(FATAL_ERROR "Skipped: ${_names}. Among the tests of a shard a skip would count as "
                        "passed: a test that may skip is named in tests/CMakeLists.txt, and runs "
                        "as a ctest test of its own that ctest shows as skipped.")
endif()
