# Installs BUILD_DIR under PREFIX and checks what a user gets there: the conversion libraries
# with their headers, the updater's private library host program, the package's documents and
# examples, the window's menu entry and icon, and the programs a user runs, each answering
# --help with status 0, and for each its manual page of section 1, compressed, naming the
# program, with the version filled in.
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

# The package's private folders, nowhere a user's PATH or the dynamic linker looks: the program
# that runs conversion libraries for the updater, and the conversion libraries; the C headers for
# hosts and for the products' programs under include/korvel/.
foreach(file libexec/korvel-update/update-library-host lib/korvel-update/libvarnex.so
             lib/korvel-update/libsampleconv.so include/korvel/varnex.h include/korvel/UpdateNotify.h)
    if(NOT EXISTS ${PREFIX}/${file})
        message(FATAL_ERROR "${file} is not installed in ${PREFIX}")
    endif()
endforeach()
file(GLOB_RECURSE public RELATIVE ${PREFIX} ${PREFIX}/lib/*.so* ${PREFIX}/include/*.h)
list(FILTER public EXCLUDE REGEX "^(lib/korvel-update|include/korvel)/")
if(public)
    message(FATAL_ERROR "installed outside the package's own folders: ${public}")
endif()

# The package's copyright file, its changelog in Debian's form, compressed, and the sample
# release package among the examples, whose conversion library is the private one.
set(doc ${PREFIX}/share/doc/korvel-update)
execute_process(COMMAND gzip -dc ${doc}/changelog.gz
    RESULT_VARIABLE status OUTPUT_VARIABLE changelog ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT changelog MATCHES "^korvel-update \\([0-9.]+\\) ")
    message(FATAL_ERROR "${doc}/changelog.gz is no Debian changelog: ${error}${changelog}")
endif()
if(NOT EXISTS ${doc}/copyright OR NOT EXISTS ${doc}/examples/sample-package/updcfg.xml
   OR NOT EXISTS ${doc}/examples/before-the-update.sh)
    message(FATAL_ERROR "the copyright file or the examples are not installed in ${doc}")
endif()
file(REAL_PATH ${doc}/examples/sample-package/Lib/libsampleconv.so library)
file(REAL_PATH ${PREFIX}/lib/korvel-update/libsampleconv.so private)
if(NOT IS_SYMLINK ${doc}/examples/sample-package/Lib/libsampleconv.so
   OR NOT library STREQUAL private)
    message(FATAL_ERROR "the sample package's Lib/libsampleconv.so is no link to ${private}")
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
