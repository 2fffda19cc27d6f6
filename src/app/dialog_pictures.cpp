// telvarin-dialog-pictures <directory>: saves a picture of each operator dialog, as it opens
// in a fresh installation, into the directory (for `make screenshot`). It runs the program's
// own composition in a throw-away program directory and settings store, without a display.
#include "app/Program.h"
#include "gui/DialogPictures.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: telvarin-dialog-pictures <directory>\n";
        return 2;
    }
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Telvarin"));
    QApplication::setApplicationName(QStringLiteral("Telvarin"));
    // An installation for rooms 100 to 499 with duplicate suppression, MSNs 11 and 12, the
    // watchdog on after 13 minutes and the acknowledgement on.
    QFile ini(home.filePath(QStringLiteral("Telvarin.ini")));
    if (!ini.open(QIODevice::WriteOnly)
        || ini.write("#FALSE#,\"\",\"anlage.prf\",0,1,\"8163\",499,100,\"\",0,1\r\n"
                     "\"499\",0,11,13,0,5,12,1\r\n")
               < 0)
        return 1;
    ini.close();
    Program program(home.path());
    program.settingsFile().Load_ini();
    const QStringList saved = saveDialogPictures(
        program.settingsEditor(), program.portProperties(), QString::fromLocal8Bit(argv[1]));
    for (const QString &path : saved)
        QTextStream(stdout) << "Saved " << path << '\n';
    return saved.size() == 2 ? 0 : 1;
}
