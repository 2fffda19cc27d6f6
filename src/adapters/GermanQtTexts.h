#pragma once

class QCoreApplication;

// Qt's own texts in German, whatever the locale of the session: the standard buttons ("Ja",
// "Nein", "Abbrechen"), the file dialogs and the input boxes, from Debian's translation
// qtbase_de in Qt's translations directory. The translation belongs to the application.
// False when the translation is not installed: Qt's texts then stay English.
bool installGermanQtTexts(QCoreApplication &app);
