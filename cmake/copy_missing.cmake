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
#   cmake -DFROM=<dir> -DTO=<dir> -P copy_missing.cmake
if(NOT FROM OR NOT TO)
    message(FATAL_ERROR "usage: cmake -DFROM=dir -DTO=dir -P copy_missing.cmake")
endif()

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
    # The folder's own name may hold characters a pattern gives a meaning to.
    string(REGEX REPLACE "([][*?])" "[\\1]" _pattern "${dir}")
    # Only the name's twins are listed, each letter matched in either case: a listing of
    # every entry would split a name holding a ";" into pieces, and a piece could pass
    # for a twin ("old;gs121xx.dat" for GS121xx.dat).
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
            elseif(_c MATCHES "[][*?]")
                string(APPEND _any_case "[${_c}]")
            else()
                string(APPEND _any_case "${_c}")
            endif()
        endforeach()
    endif()
    file(GLOB _entries LIST_DIRECTORIES true RELATIVE "${dir}" "${_pattern}/${_any_case}")
    string(TOLOWER "${name}" _want)
    set(_twins "")
    foreach(_entry IN LISTS _entries)
        string(TOLOWER "${_entry}" _low)
        if(_low STREQUAL _want)
            list(APPEND _twins "${_entry}")
        endif()
    endforeach()
    if(_twins)
        list(SORT _twins)
        list(GET _twins 0 _first)
        set(${out} "${_first}" PARENT_SCOPE)
    endif()
endfunction()

set(_skipped 0)
macro(k7q_skip name reason)
    message(NOTICE "k7q data: ${TO}/${name} not added: ${reason}")
    math(EXPR _skipped "${_skipped} + 1")
endmacro()

execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${TO}" OUTPUT_QUIET ERROR_QUIET)
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${FROM}" "${FROM}/*")
foreach(_name IN LISTS _files)
    string(REPLACE "/" ";" _parts "${_name}")
    list(POP_BACK _parts _leaf)
    set(_at "${TO}")
    set(_placed TRUE)
    foreach(_part IN LISTS _parts)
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
    endforeach()
    if(NOT _placed)
        continue()
    endif()
    k7q_found_name("${_at}" "${_leaf}" _found)
    if(NOT _found STREQUAL "")
        continue()
    endif()
    # Copied under a name of its own and moved into place only where the name is still
    # free: a build cut short leaves no half file that a later build would take for the
    # technician's, and a file made meanwhile is not written over.
    set(_part_file "${_at}/.${_leaf}.k7qdata~")
    if(EXISTS "${_part_file}")
        file(REMOVE "${_part_file}")
    endif()
    file(COPY_FILE "${FROM}/${_name}" "${_part_file}" RESULT _rc)
    if(_rc EQUAL 0)
        file(RENAME "${_part_file}" "${_at}/${_leaf}" NO_REPLACE RESULT _rc)
    endif()
    # A move without replace can be a link and an unlink: the part file is gone either way.
    if(EXISTS "${_part_file}" OR IS_SYMLINK "${_part_file}")
        file(REMOVE "${_part_file}")
    endif()
    if(NOT _rc EQUAL 0)
        if(EXISTS "${_at}/${_leaf}" OR IS_SYMLINK "${_at}/${_leaf}")
            continue()
        endif()
        k7q_skip("${_name}" "${_rc}")
    endif()
endforeach()
if(_skipped GREATER 0)
    message(NOTICE "k7q data: ${_skipped} shipped file(s) not added to ${TO}; the rest are in place")
endif()
