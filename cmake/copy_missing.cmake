# Copies the files of FROM, with its sub-directories, into TO where TO has no file of that
# name yet. A file already there is the technician's (edited, replaced or saved by the
# program) and is never written over; one removed is added again.
#
#   cmake -DFROM=<dir> -DTO=<dir> -P copy_missing.cmake
if(NOT FROM OR NOT TO)
    message(FATAL_ERROR "usage: cmake -DFROM=dir -DTO=dir -P copy_missing.cmake")
endif()
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${FROM}" "${FROM}/*")
foreach(_name IN LISTS _files)
    # A link counts as a file there, even one whose target is gone.
    if(NOT EXISTS "${TO}/${_name}" AND NOT IS_SYMLINK "${TO}/${_name}")
        get_filename_component(_dir "${TO}/${_name}" DIRECTORY)
        file(COPY "${FROM}/${_name}" DESTINATION "${_dir}")
    endif()
endforeach()
