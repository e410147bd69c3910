# The Debian package korvel-update_<version>_<arch>.deb, made by CPack from the install rules
# (scripts/package builds it from the release tree). dpkg-shlibdeps finds the libraries the
# programs link; what they load at run time is declared here.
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
update-notify with UpdateNotify.h (the reports of those programs to the
updater). The updater runs conversion libraries in a process of their own,
update-library-host, kept in /usr/libexec/korvel-update. The window has a menu
entry and an icon of its own.")
set(CPACK_STRIP_FILES ON)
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
