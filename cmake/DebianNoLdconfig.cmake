# CPack post-build script of the Debian package: takes out the maintainer scripts that call
# ldconfig. CPack writes them for every shared library under /usr/lib/, its subfolders
# included, but the package's libraries lie in its private folder /usr/lib/korvel-update/,
# which the dynamic linker never searches; the package has no maintainer scripts of its own.
# The package is rebuilt with dpkg-deb from its unpacked tree, its file list and md5sums as
# CPack made them.
find_program(UPDATE_DPKG_DEB NAMES dpkg-deb REQUIRED)
set(ldconfig_script "#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n\tldconfig\nfi\n$")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(tree ${package}.tree)
    file(REMOVE_RECURSE ${tree})
    execute_process(COMMAND ${UPDATE_DPKG_DEB} --raw-extract ${package} ${tree}
        RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-deb --raw-extract ${package}: ${error}")
    endif()
    set(changed FALSE)
    foreach(name postinst postrm)
        set(script ${tree}/DEBIAN/${name})
        if(EXISTS ${script})
            file(READ ${script} text)
            if(NOT text MATCHES "^${ldconfig_script}")
                message(FATAL_ERROR "${name} of ${package} does more than call ldconfig:\n${text}")
            endif()
            file(REMOVE ${script})
            set(changed TRUE)
        endif()
    endforeach()
    if(changed)
        execute_process(COMMAND ${UPDATE_DPKG_DEB} --root-owner-group --build ${tree} ${package}
            RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-deb --build ${tree}: ${error}")
        endif()
    endif()
    file(REMOVE_RECURSE ${tree})
endforeach()
