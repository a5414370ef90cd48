# Copies the files of FROM, with its sub-directories, into TO where TO has no file of that
# name yet. A file already there is the technician's (edited, replaced or saved by the
# program) and is never written over; one removed is added again.
#
# A name counts as there as the program finds it: the name as written when an entry has it
# (a link too, even one whose target is gone), else an entry equal to it with the letters
# A-Z taken as a-z, the first in byte order of such twins; each folder on the way is found
# the same way. So the technician's QZ27TID.DAT keeps the shipped Qz27tID.dat out, and a
# missing file of Test_fpll_3G/ goes into the TEST_FPLL_3G/ already there, never into a twin
# folder the program would not read. What cannot be placed (its folder is a file there, or
# the system refuses the copy) is named and left out, and the copy goes on: the build never
# fails on the technician's directory.
#
# Names are read from the listings as lines and never made into CMake lists, which would split
# a name at each ";" it holds ("notes;v2.txt"): a name holding a line break is the one name
# the copy cannot take, and no shipped file has one.
#
#   cmake -DFROM=<dir> -DTO=<dir> -P copy_missing.cmake
if(NOT FROM OR NOT TO)
    message(FATAL_ERROR "usage: cmake -DFROM=dir -DTO=dir -P copy_missing.cmake")
endif()

# The first line of TEXT in FIRST (without its line break), the lines after it in REST.
function(k7q_lines text first rest)
    string(FIND "${text}" "\n" _at)
    if(_at LESS 0)
        set(${first} "${text}" PARENT_SCOPE)
        set(${rest} "" PARENT_SCOPE)
        return()
    endif()
    string(SUBSTRING "${text}" 0 ${_at} _line)
    math(EXPR _at "${_at} + 1")
    string(SUBSTRING "${text}" ${_at} -1 _after)
    set(${first} "${_line}" PARENT_SCOPE)
    set(${rest} "${_after}" PARENT_SCOPE)
endfunction()

# The names in folder DIR, a line each in byte order after a first line break, in NAMES, and
# the same with A-Z as a-z in LOWER: listed once, and kept as the copy adds to the folder.
function(k7q_listing dir names lower)
    get_property(_listed GLOBAL PROPERTY "k7q_names:${dir}" SET)
    if(NOT _listed)
        execute_process(COMMAND find "${dir}/" -mindepth 1 -maxdepth 1 -printf "%f\\n"
                        COMMAND env LC_ALL=C sort
                        OUTPUT_VARIABLE _names ERROR_QUIET)
        string(TOLOWER "\n${_names}" _lower)
        set_property(GLOBAL PROPERTY "k7q_names:${dir}" "\n${_names}")
        set_property(GLOBAL PROPERTY "k7q_lower:${dir}" "${_lower}")
    endif()
    get_property(_names GLOBAL PROPERTY "k7q_names:${dir}")
    get_property(_lower GLOBAL PROPERTY "k7q_lower:${dir}")
    set(${names} "${_names}" PARENT_SCOPE)
    set(${lower} "${_lower}" PARENT_SCOPE)
endfunction()

# NAME is now in folder DIR.
function(k7q_listed dir name)
    get_property(_listed GLOBAL PROPERTY "k7q_names:${dir}" SET)
    if(_listed)
        string(TOLOWER "${name}\n" _low)
        set_property(GLOBAL APPEND_STRING PROPERTY "k7q_names:${dir}" "${name}\n")
        set_property(GLOBAL APPEND_STRING PROPERTY "k7q_lower:${dir}" "${_low}")
    endif()
endfunction()

# The entry of folder DIR that the program takes for NAME, or "" when it has none.
function(k7q_found_name dir name out)
    if(EXISTS "${dir}/${name}" OR IS_SYMLINK "${dir}/${name}")
        set(${out} "${name}" PARENT_SCOPE)
        return()
    endif()
    set(${out} "" PARENT_SCOPE)
    if(NOT IS_DIRECTORY "${dir}")
        return()
    endif()
    # Its twins in another case: the first in byte order is the first line that matches.
    k7q_listing("${dir}" _names _lower)
    string(TOLOWER "\n${name}\n" _want)
    string(FIND "${_lower}" "${_want}" _at)
    if(_at GREATER_EQUAL 0)
        math(EXPR _at "${_at} + 1")
        string(LENGTH "${name}" _length)
        string(SUBSTRING "${_names}" ${_at} ${_length} _found)
        set(${out} "${_found}" PARENT_SCOPE)
    endif()
endfunction()

set(_skipped 0)
macro(k7q_skip name reason)
    message(NOTICE "k7q data: ${TO}/${name} not added: ${reason}")
    math(EXPR _skipped "${_skipped} + 1")
endmacro()

# Copies FROM/NAME to AT/LEAF: under a name of its own first, moved into place only where the
# name is still free, so that a build cut short leaves no half file that a later build would
# take for the technician's, and a file made meanwhile is not written over.
macro(k7q_add at leaf)
    set(_part_file "${at}/.${leaf}.k7qdata~")
    if(EXISTS "${_part_file}")
        file(REMOVE "${_part_file}")
    endif()
    file(COPY_FILE "${FROM}/${_name}" "${_part_file}" RESULT _rc)
    if(_rc EQUAL 0)
        file(RENAME "${_part_file}" "${at}/${leaf}" NO_REPLACE RESULT _rc)
    endif()
    # A move without replace can be a link and an unlink: the part file is gone either way.
    if(EXISTS "${_part_file}" OR IS_SYMLINK "${_part_file}")
        file(REMOVE "${_part_file}")
    endif()
    if(_rc EQUAL 0)
        k7q_listed("${at}" "${leaf}")
    elseif(NOT EXISTS "${at}/${leaf}" AND NOT IS_SYMLINK "${at}/${leaf}")
        k7q_skip("${_name}" "${_rc}")
    endif()
endmacro()

execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${TO}" OUTPUT_QUIET ERROR_QUIET)
# Every shipped file (a link as a file), by its path from FROM, in byte order.
execute_process(COMMAND find "${FROM}/" -mindepth 1 -not -type d -printf "%P\\n"
                COMMAND env LC_ALL=C sort
                OUTPUT_VARIABLE _files RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "k7q data: ${FROM} could not be listed")
endif()
k7q_lines("${_files}" _name _files)
while(NOT _name STREQUAL "" OR NOT _files STREQUAL "")
    set(_leaf "${_name}")
    set(_at "${TO}")
    set(_placed TRUE)
    string(FIND "${_leaf}" "/" _slash)
    while(_slash GREATER_EQUAL 0)
        string(SUBSTRING "${_leaf}" 0 ${_slash} _part)
        math(EXPR _slash "${_slash} + 1")
        string(SUBSTRING "${_leaf}" ${_slash} -1 _leaf)
        string(FIND "${_leaf}" "/" _slash)
        k7q_found_name("${_at}" "${_part}" _found)
        if(_found STREQUAL "")
            # No folder of that name in any case: made with the shipped spelling.
            execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${_at}/${_part}"
                            RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
            if(NOT _rc EQUAL 0 OR NOT IS_DIRECTORY "${_at}/${_part}")
                string(STRIP "${_err}" _err)
                k7q_skip("${_name}" "the folder ${_at}/${_part} could not be made (${_err})")
                set(_placed FALSE)
                break()
            endif()
            k7q_listed("${_at}" "${_part}")
            # Made now, it holds nothing yet.
            set_property(GLOBAL PROPERTY "k7q_names:${_at}/${_part}" "\n")
            set_property(GLOBAL PROPERTY "k7q_lower:${_at}/${_part}" "\n")
            set(_found "${_part}")
        elseif(NOT IS_DIRECTORY "${_at}/${_found}")
            k7q_skip("${_name}" "${_at}/${_found} is there and is not a folder")
            set(_placed FALSE)
            break()
        endif()
        set(_at "${_at}/${_found}")
    endwhile()
    if(_placed)
        k7q_found_name("${_at}" "${_leaf}" _found)
        if(_found STREQUAL "")
            k7q_add("${_at}" "${_leaf}")
        endif()
    endif()
    k7q_lines("${_files}" _name _files)
endwhile()
if(_skipped GREATER 0)
    message(NOTICE "k7q data: ${_skipped} shipped file(s) not added to ${TO}; the rest are in place")
endif()
