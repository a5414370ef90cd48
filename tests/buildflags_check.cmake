# Fails when the compile lines of a build do not carry the optimisation its build type
# promises (the list at the top of CMakeLists.txt). Flags that silently stop reaching the
# compiler leave every test passing, so only the compile lines themselves tell.
#
#   cmake -DBUILD=<build dir> -P buildflags_check.cmake
cmake_minimum_required(VERSION 3.20)

set(_promise_Quick -O1)
set(_promise_Release -O3)
set(_promise_RelWithDebInfo -O2)
set(_promise_MinSizeRel -Os)
set(_promise_Debug -O0)

if(NOT BUILD OR NOT EXISTS ${BUILD}/CMakeCache.txt)
    message(FATAL_ERROR "usage: cmake -DBUILD=<configured build dir> -P buildflags_check.cmake")
endif()
file(STRINGS ${BUILD}/CMakeCache.txt _type REGEX "^CMAKE_BUILD_TYPE:")
string(REGEX REPLACE "^[^=]*=" "" _type "${_type}")
if(NOT DEFINED _promise_${_type})
    message(FATAL_ERROR "Build type '${_type}' in ${BUILD} promises no optimisation; give it one")
endif()
set(_want ${_promise_${_type}})

if(NOT EXISTS ${BUILD}/compile_commands.json)
    message(FATAL_ERROR "${BUILD}/compile_commands.json is missing (CMAKE_EXPORT_COMPILE_COMMANDS)")
endif()
file(STRINGS ${BUILD}/compile_commands.json _commands REGEX "^[ \t]*\"command\":")
set(_n 0)
set(_bad "")
foreach(_cmd IN LISTS _commands)
    # The compiler takes the last -O it is given; none at all means -O0.
    string(REGEX MATCHALL " -O[0-9a-z]*" _levels "${_cmd}")
    set(_got -O0)
    if(_levels)
        list(GET _levels -1 _got)
        string(STRIP "${_got}" _got)
        if(_got STREQUAL "-O")
            set(_got -O1)
        endif()
    endif()
    string(REGEX MATCH " -c [^ \"]+" _file "${_cmd}")
    string(REGEX REPLACE "^ -c " "" _file "${_file}")
    if(NOT _got STREQUAL _want)
        list(APPEND _bad "${_file}: ${_got}")
    endif()
    math(EXPR _n "${_n} + 1")
endforeach()

if(_n EQUAL 0)
    message(FATAL_ERROR "No compile lines in ${BUILD}/compile_commands.json")
endif()
if(_bad)
    list(LENGTH _bad _nbad)
    list(SUBLIST _bad 0 5 _first)
    list(JOIN _first "\n  " _text)
    message(FATAL_ERROR "Build type ${_type} promises ${_want}, but ${_nbad} of ${_n} compile lines "
                        "compile otherwise, e.g.\n  ${_text}")
endif()
message(STATUS "Build type ${_type}: all ${_n} compile lines carry ${_want}")
