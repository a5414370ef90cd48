# The build run three times over a program directory, as `bash scripts/run.sh` runs it: the files a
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

# A text, not a list: a name in it may hold a ";".
set(_errors "")
macro(fail text)
    string(APPEND _errors "\n  ${text}")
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

# Builds; the build's output in _built.
function(build)
    execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/build"
                    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "build failed:\n${_out}")
    endif()
    set(_built "${_out}" PARENT_SCOPE)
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

# The technician keeps the firmware list under an upper-case name and a test image folder
# in capitals, with one file of it removed, and a file stands where a shipped folder was.
# The program finds the names without regard to case: the build adds no twin beside them,
# names what it cannot place, and still puts back every other file missing.
file(RENAME "${_bin}/Qz27tID.dat" "${_bin}/QZ27TID.DAT")
file(RENAME "${_bin}/Test_fpll_3G" "${_bin}/TEST_FPLL_3G")
file(REMOVE "${_bin}/TEST_FPLL_3G/T9B.rbf.gz")
file(REMOVE_RECURSE "${_bin}/Test_fpll_12G")
file(WRITE "${_bin}/Test_fpll_12G" "not a folder\n")
file(REMOVE "${_bin}/HPS.hlp" "${_bin}/sim/default.json" "${_bin}/K7QCfg.cfg")
build()
file(GLOB _top LIST_DIRECTORIES true RELATIVE "${_bin}" "${_bin}/*")
foreach(_twin Qz27tID.dat Test_fpll_3G)
    if(_twin IN_LIST _top)
        fail("${_twin} was added beside its case twin")
    endif()
endforeach()
expect_same("${_bin}/QZ27TID.DAT" "${WORK}/kept/Qz27tID.dat")
expect_same("${_bin}/TEST_FPLL_3G/T9B.rbf.gz" "${WORK}/data/Test_fpll_3G/T9B.rbf.gz")
file(READ "${_bin}/Test_fpll_12G" _file)
if(NOT _file STREQUAL "not a folder\n")
    fail("the file in place of Test_fpll_12G/ was changed")
endif()
if(NOT _built MATCHES "Test_fpll_12G/T9B.rbf.gz not added")
    fail("the build did not name the file it could not place:\n${_built}")
endif()
foreach(_f HPS.hlp sim/default.json)
    expect_same("${_bin}/${_f}" "${WORK}/data/${_f}")
endforeach()
expect_same("${_bin}/K7QCfg.cfg" "${WORK}/data/config/K7QCfg.cfg")
file(GLOB_RECURSE _parts LIST_DIRECTORIES false "${_bin}/.*k7qdata~")
if(_parts)
    fail("part files left: ${_parts}")
endif()

# A name holding a ";" beside a file removed does not pass for its twin: the file is put
# back, the other left as it is. Of two twin folders the first in byte order takes a file
# missing from both, as the program reads that one.
file(REMOVE "${_bin}/GS121xx.dat")
file(WRITE "${_bin}/old;gs121xx.dat" "the technician's\n")
file(MAKE_DIRECTORY "${_bin}/test_fpll_3g")
file(REMOVE "${_bin}/TEST_FPLL_3G/T9B.rbf.gz")
build()
expect_same("${_bin}/GS121xx.dat" "${WORK}/data/GS121xx.dat")
file(READ "${_bin}/old;gs121xx.dat" _file)
if(NOT _file STREQUAL "the technician's\n")
    fail("old;gs121xx.dat was changed")
endif()
expect_same("${_bin}/TEST_FPLL_3G/T9B.rbf.gz" "${WORK}/data/Test_fpll_3G/T9B.rbf.gz")
if(EXISTS "${_bin}/test_fpll_3g/T9B.rbf.gz")
    fail("T9B.rbf.gz was put into the twin folder later in byte order")
endif()

# Shipped files and a folder whose names hold a ";": each goes in whole under its own name,
# never in pieces split at the ";".
file(WRITE "${WORK}/data/notes;v2.txt" "notes\n")
file(WRITE "${WORK}/data/PIC;old/T9b;1.hex" "image\n")
build()
foreach(_f "notes;v2.txt" "PIC;old/T9b;1.hex")
    expect_same("${_bin}/${_f}" "${WORK}/data/${_f}")
endforeach()
foreach(_piece notes v2.txt old T9b 1.hex)
    if(EXISTS "${_bin}/${_piece}" OR EXISTS "${_bin}/PIC/${_piece}")
        fail("${_piece} was made from a name split at its \";\"")
    endif()
endforeach()

if(NOT _errors STREQUAL "")
    message(FATAL_ERROR "The build did not keep the program directory's files:${_errors}")
endif()
message(STATUS "data copy: edited files kept, missing ones added, no case twins, the first twin folder taken, what cannot be placed named, names with \";\" whole")
