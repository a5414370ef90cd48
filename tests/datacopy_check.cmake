# The build run twice over a program directory, as `bash scripts/run.sh` runs it: the files a
# technician edited, replaced or saved there between the runs are kept byte for byte, even
# where the shipped file has changed meanwhile, and every file missing is added, the
# shipped configuration files beside the program among them. It builds only the data
# target of a small project in WORK, through the same function the program's build uses.
#
#   cmake -DSRC=<source dir> -DWORK=<scratch dir> -DGENERATOR=<generator>
#         -DMAKE_PROGRAM=<its build tool> -P datacopy_check.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT SRC OR NOT WORK OR NOT GENERATOR)
    message(FATAL_ERROR "usage: cmake -DSRC=dir -DWORK=dir -DGENERATOR=name [-DMAKE_PROGRAM=path] -P datacopy_check.cmake")
endif()

set(_errors "")
macro(fail text)
    list(APPEND _errors "${text}")
endmacro()

file(REMOVE_RECURSE "${WORK}")
# The shipped files as a copy, so that the test can change one as a new release would.
file(COPY "${SRC}/data/" DESTINATION "${WORK}/data")
set(_bin "${WORK}/bin")
file(WRITE "${WORK}/project/CMakeLists.txt"
"cmake_minimum_required(VERSION 3.20)
project(datacopy NONE)
include(\"${SRC}/cmake/k7q_data.cmake\")
k7q_data_target(k7q_data \"${WORK}/data\" \"${_bin}\")
")
set(_make "")
if(MAKE_PROGRAM)
    set(_make "-DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK}/project" -B "${WORK}/build" -G "${GENERATOR}" ${_make}
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "configure failed:\n${_out}")
endif()

function(build)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/build"
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "build failed:\n${_out}")
    endif()
endfunction()

# Fails unless file a holds the same bytes as file b.
macro(expect_same a b)
    if(NOT EXISTS "${a}")
        fail("${a} is missing")
    else()
        file(READ "${a}" _a HEX)
        file(READ "${b}" _b HEX)
        if(NOT _a STREQUAL _b)
            fail("${a} is not ${b}")
        endif()
    endif()
endmacro()

# The first build: data/ whole, and the configuration files also beside the program.
build()
file(GLOB_RECURSE _shipped LIST_DIRECTORIES false RELATIVE "${WORK}/data" "${WORK}/data/*")
foreach(_f IN LISTS _shipped)
    expect_same("${_bin}/${_f}" "${WORK}/data/${_f}")
endforeach()
foreach(_f K7QCfg.cfg K7QParam.prm)
    expect_same("${_bin}/${_f}" "${WORK}/data/config/${_f}")
endforeach()

# Between the builds the technician edits the firmware list's batch, appends to a definition
# file, puts a new image in place of a shipped one, and the program saves its parameters;
# a file and a whole directory are removed. The release meanwhile changes two of the edited
# files and ships a new one.
set(_edited Qz27tID.dat GS121xx.dat Test_fpll_3G/T9B.rbf.gz K7QParam.prm)
foreach(_f IN LISTS _edited)
    file(APPEND "${_bin}/${_f}" "edited by the technician\r\n")
    string(REPLACE "/" "-" _kept "${_f}")
    configure_file("${_bin}/${_f}" "${WORK}/kept/${_kept}" COPYONLY)
endforeach()
file(REMOVE "${_bin}/GS122xx.dat")
file(REMOVE_RECURSE "${_bin}/PIC")
file(APPEND "${WORK}/data/Qz27tID.dat" "changed by the release\r\n")
file(APPEND "${WORK}/data/config/K7QParam.prm" "changed by the release\r\n")
file(WRITE "${WORK}/data/sim/new.json" "{}\n")

build()
foreach(_f IN LISTS _edited)
    string(REPLACE "/" "-" _kept "${_f}")
    expect_same("${_bin}/${_f}" "${WORK}/kept/${_kept}")
endforeach()
file(GLOB_RECURSE _pic LIST_DIRECTORIES false RELATIVE "${WORK}/data" "${WORK}/data/PIC/*")
if(NOT _pic)
    fail("the fixture has no PIC/ files")
endif()
foreach(_f GS122xx.dat sim/new.json ${_pic})
    expect_same("${_bin}/${_f}" "${WORK}/data/${_f}")
endforeach()

if(_errors)
    list(JOIN _errors "\n  " _text)
    message(FATAL_ERROR "The build did not keep the program directory's files:\n  ${_text}")
endif()
message(STATUS "data copy: edited files kept, missing ones added")
