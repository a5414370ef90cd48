set(_k7q_copy_missing ${CMAKE_CURRENT_LIST_DIR}/copy_missing.cmake)

# A target, built every time, that puts the files the program reads from its own directory
# (DATA, the repository's data/) beside the executable in BIN, and the shipped configuration
# files (DATA/config) there too, where the program looks when the configuration directory is
# missing. The program directory is where a technician edits the firmware list, definition
# files and images, and where the program saves its parameters: the build only adds what is
# missing there and never replaces a file, so a shipped file that has changed reaches an
# existing program directory only once its old copy is removed. A name there in another case
# counts as there, as the program finds names; what cannot be placed is named, and the build
# goes on.
function(k7q_data_target name data bin)
    add_custom_target(${name} ALL
        COMMAND ${CMAKE_COMMAND} -DFROM=${data} -DTO=${bin} -P ${_k7q_copy_missing}
        COMMAND ${CMAKE_COMMAND} -DFROM=${data}/config -DTO=${bin} -P ${_k7q_copy_missing}
        COMMENT "Adding the files of data/ missing beside the executable")
endfunction()
