# Install rules of the programs, libraries, headers, manual pages and documents a user gets;
# every folder adds its own with one line each. The Debian package (cmake/UpdatePackage.cmake)
# holds exactly what these rules install.
include(GNUInstallDirs)

# The package's own folders under the prefix (FHS 3.0, as Debian has adopted it): the programs
# that its programs start and users do not in <prefix>/libexec/korvel-update/; the conversion
# libraries in <prefix>/lib/korvel-update/, private too: no program links them, the updater loads
# a conversion library by the path its release package names, so they stay out of the linker's
# folders. The programs find their private programs from their own folder
# (UPDATE_PRIVATE_PROGRAM_DIR_FROM_BIN), so an install under any prefix works.
set(UPDATE_PRIVATE_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/korvel-update)
set(UPDATE_PRIVATE_LIBRARY_DIR lib/korvel-update)
cmake_path(RELATIVE_PATH UPDATE_PRIVATE_PROGRAM_DIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
    OUTPUT_VARIABLE UPDATE_PRIVATE_PROGRAM_DIR_FROM_BIN)
# The catalogues of the programs' own messages in <prefix>/share/locale/LANG/LC_MESSAGES/; the
# programs find them from their own folder too (UPDATE_LOCALE_DIR_FROM_BIN for <prefix>/bin/,
# UPDATE_LOCALE_DIR_FROM_PRIVATE for the private programs), and the build tree puts them in the
# same place relative to its bin/ (UPDATE_BUILD_LOCALE_DIR).
cmake_path(RELATIVE_PATH CMAKE_INSTALL_LOCALEDIR BASE_DIRECTORY ${CMAKE_INSTALL_BINDIR}
    OUTPUT_VARIABLE UPDATE_LOCALE_DIR_FROM_BIN)
cmake_path(RELATIVE_PATH CMAKE_INSTALL_LOCALEDIR BASE_DIRECTORY ${UPDATE_PRIVATE_PROGRAM_DIR}
    OUTPUT_VARIABLE UPDATE_LOCALE_DIR_FROM_PRIVATE)
cmake_path(ABSOLUTE_PATH UPDATE_LOCALE_DIR_FROM_BIN BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    NORMALIZE OUTPUT_VARIABLE UPDATE_BUILD_LOCALE_DIR)
set(UPDATE_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/korvel)
set(UPDATE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/korvel-update)
set(UPDATE_EXAMPLES_DIR ${UPDATE_DOC_DIR}/examples)

# update_install_program(TARGET): the program into <prefix>/bin.
function(update_install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# update_install_private_program(TARGET): a program that the package's programs start and users
# do not, into <prefix>/libexec/korvel-update/.
function(update_install_private_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${UPDATE_PRIVATE_PROGRAM_DIR})
endfunction()

# update_install_private_library(TARGET): a shared library into <prefix>/lib/korvel-update/.
function(update_install_private_library target)
    install(TARGETS ${target} LIBRARY DESTINATION ${UPDATE_PRIVATE_LIBRARY_DIR})
endfunction()

# update_install_header(FILE): a public C header into <prefix>/include/korvel/.
function(update_install_header file)
    install(FILES ${file} DESTINATION ${UPDATE_HEADER_DIR})
endfunction()

# update_install_man(PAGE): a roff manual page such as update-reg.1 of the current source
# folder, with @PROJECT_VERSION@ filled in, compressed at build time and installed into
# <prefix>/share/man/man<section>/.
function(update_install_man page)
    get_filename_component(name ${page} NAME)
    string(REGEX MATCH "[0-9]$" section ${name})
    if(NOT section)
        message(FATAL_ERROR "update_install_man: ${page} does not end in its section number")
    endif()
    set(filled ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
    set(packed ${filled}.gz)
    configure_file(${page} ${filled} @ONLY)
    add_custom_command(OUTPUT ${packed}
        COMMAND gzip -9 -n -k -f ${filled}
        DEPENDS ${filled}
        COMMENT "Compressing manual page ${name}"
        VERBATIM)
    add_custom_target(man-${name} ALL DEPENDS ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# update_install_icon(FILE): an SVG icon of the current source folder into the hicolor icon
# theme, <prefix>/share/icons/hicolor/scalable/apps/, under its own name.
function(update_install_icon file)
    install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endfunction()

# update_install_desktop_entry(FILE): a file of the Desktop Entry format (NAME.desktop) of the
# current source folder into <prefix>/share/applications/, where the desktop's menus find it.
function(update_install_desktop_entry file)
    install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endfunction()
