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
    # Only the name's twins are listed, each letter matched in either case, a pattern's own
    # characters taken as they are.
    string(LENGTH "${name}" _length)
    set(_any_case "")
    if(_length GREATER 0)
        math(EXPR _last "${_length} - 1")
        foreach(_i RANGE ${_last})
            string(SUBSTRING "${name}" ${_i} 1 _c)
            string(TOLOWER "${_c}" _lower)
            string(TOUPPER "${_c}" _upper)
            if(NOT _lower STREQUAL _upper)
                string(APPEND _any_case "[${_lower}${_upper}]")
            elseif(_c MATCHES "[][*?\\\\]")
                string(APPEND _any_case "\\${_c}")
            else()
                string(APPEND _any_case "${_c}")
            endif()
        endforeach()
    endif()
    execute_process(COMMAND find "${dir}/" -mindepth 1 -maxdepth 1 -name "${_any_case}" -printf "%f\\n"
                    OUTPUT_VARIABLE _entries ERROR_QUIET)
    string(TOLOWER "${name}" _want)
    set(_first "")
    k7q_lines("${_entries}" _entry _rest)
    while(NOT _entry STREQUAL "" OR NOT _rest STREQUAL "")
        string(TOLOWER "${_entry}" _low)
        if(_low STREQUAL _want AND (_first STREQUAL "" OR _entry STRLESS _first))
            set(_first "${_entry}")
        endif()
        k7q_lines("${_rest}" _entry _rest)
    endwhile()
    set(${out} "${_first}" PARENT_SCOPE)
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
    if(NOT _rc EQUAL 0 AND NOT EXISTS "${at}/${leaf}" AND NOT IS_SYMLINK "${at}/${leaf}")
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
