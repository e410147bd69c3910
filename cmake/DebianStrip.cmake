# CPack pre-build script of the Debian package: the programs and libraries, which CPack has
# stripped of their symbols in the staging folder, lose the sections Debian's packages leave out
# as well (.comment, the compilers' versions; .note).
find_program(UPDATE_STRIP NAMES strip REQUIRED)
file(GLOB_RECURSE files LIST_DIRECTORIES false ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(file IN LISTS files)
    if(IS_SYMLINK ${file})
        continue()
    endif()
    file(READ ${file} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND ${UPDATE_STRIP} --remove-section=.comment --remove-section=.note
                                ${file}
            RESULT_VARIABLE status ERROR_VARIABLE error)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "strip ${file}: ${error}")
        endif()
    endif()
endforeach()
