# Installs BUILD_DIR under PREFIX and checks what a user gets there: the conversion library
# with its header, the updater's private library host program, the window's menu entry and
# icon, and the programs a user runs, each answering --help with status 0, and for each its
# manual page of section 1, compressed, naming the program, with the version filled in.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${error}")
endif()

foreach(program update update-reg update-cipher update-sample-site update-db)
    if(NOT EXISTS ${PREFIX}/bin/${program})
        message(FATAL_ERROR "${program} is not installed in ${PREFIX}/bin")
    endif()
endforeach()

# The program that runs conversion libraries for the updater, among the package's private
# programs, where the installed updater looks for it.
if(NOT EXISTS ${PREFIX}/libexec/korvel-update/update-library-host)
    message(FATAL_ERROR "update-library-host is not installed in ${PREFIX}/libexec/korvel-update")
endif()

# The conversion library under the tree's library folder (lib/ or lib/<triplet>/), its header
# for hosts under include/.
file(GLOB_RECURSE library ${PREFIX}/lib/libvarnex.so)
if(NOT library OR NOT EXISTS ${PREFIX}/include/varnex.h)
    message(FATAL_ERROR "libvarnex.so or its header varnex.h is not installed in ${PREFIX}")
endif()

# The window's menu entry (Desktop Entry format) names the program and the icon, which lies in
# the hicolor theme as SVG; desktop-file-validate (desktop-file-utils) finds nothing to say.
set(entry ${PREFIX}/share/applications/korvel-update.desktop)
set(icon ${PREFIX}/share/icons/hicolor/scalable/apps/korvel-update.svg)
if(NOT EXISTS ${entry} OR NOT EXISTS ${icon})
    message(FATAL_ERROR "the menu entry ${entry} or its icon ${icon} is not installed")
endif()
file(READ ${entry} text)
if(NOT text MATCHES "\nExec=update\n" OR NOT text MATCHES "\nIcon=korvel-update\n")
    message(FATAL_ERROR "${entry} does not start update with the icon korvel-update")
endif()
file(READ ${icon} drawing LIMIT 400)
if(NOT drawing MATCHES "<svg ")
    message(FATAL_ERROR "${icon} is no SVG drawing")
endif()
find_program(VALIDATE desktop-file-validate)
if(NOT VALIDATE)
    message(FATAL_ERROR "desktop-file-validate is missing (package desktop-file-utils)")
endif()
execute_process(COMMAND ${VALIDATE} ${entry}
    RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT said STREQUAL "" OR NOT error STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${entry}: status ${status}\n${said}${error}")
endif()

file(GLOB programs RELATIVE ${PREFIX}/bin ${PREFIX}/bin/*)
foreach(program IN LISTS programs)
    execute_process(COMMAND ${PREFIX}/bin/${program} --help
        RESULT_VARIABLE status OUTPUT_VARIABLE help ERROR_VARIABLE error)
    if(NOT status EQUAL 0 OR NOT help MATCHES "Usage: ${program} " OR NOT error STREQUAL "")
        message(FATAL_ERROR "${program} --help: status ${status}, output:\n${help}${error}")
    endif()

    set(page ${PREFIX}/share/man/man1/${program}.1.gz)
    if(NOT EXISTS ${page})
        message(FATAL_ERROR "${program} has no manual page ${page}")
    endif()
    execute_process(COMMAND gzip -dc ${page}
        RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE error)
    string(TOUPPER ${program} title)
    if(NOT status EQUAL 0 OR NOT text MATCHES "^\\.TH ${title} 1 " OR text MATCHES "@[A-Z_]+@")
        message(FATAL_ERROR "manual page ${page} is not that of ${program}: ${error}")
    endif()
endforeach()
