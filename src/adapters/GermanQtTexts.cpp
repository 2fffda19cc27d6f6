#include "adapters/GermanQtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installGermanQtTexts(QCoreApplication &app)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Dates, sizes and month names in Qt's dialogs follow the same language.
    QLocale::setDefault(german);
    auto *translator = new QTranslator(&app);
    if (!translator->load(german, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
