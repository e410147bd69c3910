/*
 * Locates and loads Qt's Russian catalogue from Qt's translations folder. Russian is made the
 * default locale first, so Qt's locale-dependent formatting is Russian even when the catalogue
 * cannot be loaded.
 */
#include "update/window/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace update::window {

namespace {

constexpr const char* kCatalogue = "qtbase_ru";

} // namespace

QString qtTranslationFile() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/') +
           QLatin1String(kCatalogue) + QStringLiteral(".qm");
}

bool installQtTranslation(QCoreApplication& application) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto* translator = new QTranslator(&application);
    if (!translator->load(QLatin1String(kCatalogue),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is deleted at once instead of staying as a useless
        // child of the application.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace update::window
