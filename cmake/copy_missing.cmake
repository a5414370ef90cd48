# Copies the files of FROM into TO where TO has no file of that name yet, so that a file the
# program has since saved there (its parameters) is kept across builds.
file(GLOB _files "${FROM}/*")
foreach(_f IN LISTS _files)
    get_filename_component(_name "${_f}" NAME)
    if(NOT EXISTS "${TO}/${_name}")
        file(COPY "${_f}" DESTINATION "${TO}")
    endif()
endforeach()
