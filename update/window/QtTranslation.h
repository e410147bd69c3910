#pragma once

// Qt's own texts in Russian: the standard buttons of message boxes ("Да", "Нет"), the file and
// folder dialogs, the context menus of text fields. They come from Qt's Russian catalogue
// qtbase_ru.qm in Qt's translations folder (package qt6-translations-l10n); the window's own
// texts are Russian in the code.

class QCoreApplication;
class QString;

namespace update::window {

// The catalogue's full path in Qt's translations folder.
QString qtTranslationFile();

// Installs the catalogue into the application (the translator is the application's child) and
// makes Russian the default locale of Qt's widgets. Returns false, and Qt's texts stay
// English, when the catalogue is not installed or cannot be read.
bool installQtTranslation(QCoreApplication& application);

} // namespace update::window
