# Fails when a file under src/ includes a header from a floor above its own.
#
#   cmake -DSRC=<src dir> -DFLOORS=<floors, from the ground, ';'-separated> -P floors_check.cmake
#
# A floor is one folder or several side by side joined with '+' ("state+sim"). A file may
# include headers of its own folder and of lower floors only; folders that share a floor do
# not include each other. The simulated unit is included only by the program's main (and the
# tests, which are not checked here). A folder missing from the list is itself an error, so a
# new folder has to be given its floor.
cmake_minimum_required(VERSION 3.20)

if(NOT SRC OR NOT FLOORS)
    message(FATAL_ERROR "usage: cmake -DSRC=dir -DFLOORS=a;b+c;d -P floors_check.cmake")
endif()

set(_level 0)
foreach(_floor IN LISTS FLOORS)
    string(REPLACE "+" ";" _folders "${_floor}")
    foreach(_f IN LISTS _folders)
        set(_floor_of_${_f} ${_level})
    endforeach()
    math(EXPR _level "${_level} + 1")
endforeach()

set(_bad "")
file(GLOB_RECURSE _files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)
list(SORT _files)
foreach(_file IN LISTS _files)
    string(REGEX MATCH "^[^/]+" _from "${_file}")
    if(NOT DEFINED _floor_of_${_from})
        list(APPEND _bad "${_file}: folder '${_from}' has no floor")
        continue()
    endif()
    file(STRINGS ${SRC}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(_line IN LISTS _lines)
        string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" _inc "${_line}")
        if(NOT _inc MATCHES "/")
            # A header beside the file: the same folder.
            continue()
        endif()
        string(REGEX MATCH "^[^/]+" _to "${_inc}")
        if(_to STREQUAL _from)
            continue()
        endif()
        if(NOT DEFINED _floor_of_${_to})
            list(APPEND _bad "${_file}: includes ${_inc} from outside the floors")
        elseif(_to STREQUAL "sim" AND NOT _file STREQUAL "shell/main.cpp")
            list(APPEND _bad "${_file}: includes ${_inc}; only main creates the simulated unit")
        elseif(NOT _floor_of_${_to} LESS _floor_of_${_from})
            list(APPEND _bad "${_file}: includes ${_inc} from a floor not below '${_from}'")
        endif()
    endforeach()
endforeach()

if(_bad)
    list(JOIN _bad "\n" _text)
    message(FATAL_ERROR "Includes that do not point down:\n${_text}")
endif()
list(LENGTH _files _n)
message(STATUS "${_n} files, every include points down")
