# The Debian package korvel-update_<version>_<arch>.deb, made by CPack from the install rules
# (scripts/package builds it from the release tree and checks it with lintian). dpkg-shlibdeps
# finds the libraries the programs link; what they load at run time is declared here.
include(ReadmeBlock)

# The package's copyright file and its changelog (cmake/debian/), compressed as Debian wants
# it; the version of the changelog's last entry is the project's.
set(UPDATE_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
file(STRINGS ${UPDATE_DEBIAN_DIR}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^korvel-update \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "cmake/debian/changelog does not begin with the entry of version "
        "${PROJECT_VERSION}: ${changelog_head}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${UPDATE_DEBIAN_DIR}/changelog)
set(UPDATE_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog)
configure_file(${UPDATE_DEBIAN_DIR}/changelog ${UPDATE_CHANGELOG} COPYONLY)
add_custom_command(OUTPUT ${UPDATE_CHANGELOG}.gz
    COMMAND gzip -9 -n -k -f ${UPDATE_CHANGELOG}
    DEPENDS ${UPDATE_CHANGELOG}
    COMMENT "Compressing the package's changelog"
    VERBATIM)
add_custom_target(debian-changelog ALL DEPENDS ${UPDATE_CHANGELOG}.gz)
install(FILES ${UPDATE_DEBIAN_DIR}/copyright ${UPDATE_CHANGELOG}.gz DESTINATION ${UPDATE_DOC_DIR})

# The README's commands that try the sample release package on a sample site, among the
# examples beside the package, which they use.
set(UPDATE_README_EXAMPLES "## Before the update: dry run, rehearsal, version history")
update_readme_block(${CMAKE_SOURCE_DIR}/README.md "${UPDATE_README_EXAMPLES}" readme_block)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
string(REGEX REPLACE "(^|\n)package=[^\n]*" "\\1package=$(dirname \"\${BASH_SOURCE[0]}\")/sample-package"
    readme_block "${readme_block}")
file(WRITE ${CMAKE_BINARY_DIR}/debian/before-the-update.sh
    "# The dry run, the rehearsal and the version history of the sample release package\n"
    "# (sample-package/ beside this file) on a sample site that the first commands make.\n"
    "# Run with: bash -e ${CMAKE_INSTALL_PREFIX}/${UPDATE_EXAMPLES_DIR}/before-the-update.sh\n"
    "${readme_block}")
install(FILES ${CMAKE_BINARY_DIR}/debian/before-the-update.sh DESTINATION ${UPDATE_EXAMPLES_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvel-update)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Korvel)
set(CPACK_PACKAGE_CONTACT "Korvel update developers <update@korvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "site updater of the Catalex reference-data product")
# The description names every program the package holds.
set(CPACK_PACKAGE_DESCRIPTION
    "Upgrades an installed site of the Catalex reference-data product and the
settings of its companion Plexar from one release to the next. This package
holds update, the updater (its headless mode, update --headless, runs the
whole update without a window), and the administrator tools: update-db (the
database update of a release package), update-reg (the registry store of the
updater), update-cipher (the stored forms of the product's credentials) and
update-sample-site (a sample site to try the updater on) with
update-sample-child (the stand-in for the products' own programs in it), and
update-notify (the reports of those programs to the updater). The C headers
of the conversion library and of those reports are in /usr/include/korvel.
The updater runs conversion libraries in a process of their own,
update-library-host, kept in /usr/libexec/korvel-update; the conversion
library and the sample release package's library are private to the
package, in /usr/lib/korvel-update. The sample release package, with
the commands that try it on a sample site, is in
/usr/share/doc/korvel-update/examples. The window has a menu entry and an
icon of its own.")
# The programs and libraries are stripped as Debian strips its packages' (symbols, .comment,
# .note); CPack's calls of ldconfig go, as the libraries are private (see the scripts).
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStrip.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianNoLdconfig.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libfbclient opens a local database file through the embedded engine, a plugin it loads at
# run time (libEngine12.so of firebird3.0-server-core); dpkg-shlibdeps cannot see that.
# The window speaks Russian in Qt's own texts too (qtbase_ru.qm of qt6-translations-l10n) and
# draws its SVG icon with Qt's SVG plugins (libqt6svg6); both are loaded at run time.
set(UPDATE_PACKAGE_DEPENDS firebird3.0-server-core qt6-translations-l10n libqt6svg6)
list(JOIN UPDATE_PACKAGE_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# unixODBC reaches MSSQL through the FreeTDS driver; an Oracle driver is the site's own. A
# rehearsal copies a database that another program has open through gbak (firebird3.0-utils).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc, firebird3.0-utils")

include(CPack)
