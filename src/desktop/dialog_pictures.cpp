// telvarin-dialog-pictures <directory>: saves a picture of each operator dialog, as it opens
// in a fresh installation, into the directory (for `make screenshot`): the settings and port
// settings, the login, and the prompts of the password change, a wrong entry, the quit question
// and the capture file's dialog. It runs the program's own composition in a throw-away program
// directory and settings store; on a display with a window manager (make screenshot) the
// pictures show the frame, offscreen without one.
#include "app/Launch.h"
#include "desktop/Program.h"
#include "desktop/WidgetPrompts.h"
#include "gui/DialogPictures.h"
#include "gui/LoginWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {

// Asks through the prompts and saves a picture of the prompt while it is open.
bool savePromptPicture(const QString &path, const std::function<void(WidgetPrompts &)> &ask)
{
    WidgetPrompts prompts;
    bool saved = false;
    QTimer::singleShot(0, [&] {
        if (QWidget *open = QApplication::activeModalWidget()) {
            saved = saveWindowPicture(*open, path);
            open->close();
        }
    });
    ask(prompts);
    return saved;
}

} // namespace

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
    qputenv("XDG_CONFIG_DIRS", home.filePath(QStringLiteral("system-config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prepareApplication(app);
    // An installation for rooms 100 to 499 with duplicate suppression, MSNs 11 and 12, the
    // watchdog on after 13 minutes and the acknowledgement on; no picture shows a password.
    QFile ini(home.filePath(QStringLiteral("Telvarin.ini")));
    if (!ini.open(QIODevice::WriteOnly)
        || ini.write("#FALSE#,\"\",\"anlage.prf\",0,1,\"\",499,100,\"\",0,1\r\n"
                     "\"499\",0,11,13,0,5,12,1\r\n")
               < 0)
        return 1;
    ini.close();
    // Two captures for the file dialog, whose filter matches names in either case.
    for (const char *capture : {"Station3.LOG", "nachts.log"}) {
        QFile file(home.filePath(QString::fromLatin1(capture)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    QDir(home.path()).mkdir(QStringLiteral("Protokolle"));
    Program program(home.path());
    program.settingsFile().Load_ini();
    const QDir target(QString::fromLocal8Bit(argv[1]));
    QStringList saved =
        saveDialogPictures(program.settingsEditor(), program.portProperties(), target.path());
    const auto keep = [&](bool ok, const QString &name) {
        if (ok)
            saved << target.filePath(name);
    };

    LoginWindow login;
    login.openDialog();
    keep(saveWindowPicture(login, target.filePath(QStringLiteral("frmLogin.png"))),
        QStringLiteral("frmLogin.png"));
    login.closeDialog();

    keep(savePromptPicture(target.filePath(QStringLiteral("prompt-password.png")),
             [](WidgetPrompts &p) {
                 p.inputSecret(QStringLiteral("Bitte neues Paßwort eingeben:"),
                     QStringLiteral("Neues Paßwort vergeben"));
             }),
        QStringLiteral("prompt-password.png"));
    keep(savePromptPicture(target.filePath(QStringLiteral("prompt-quit.png")),
             [](WidgetPrompts &p) {
                 p.message(QStringLiteral("Soll Telvarin wirklich beenden werden? \nEin "
                                          "Datenaufnahme ist damit nicht mehr gewährleistet."),
                     OperatorPrompts::Icon::Question,
                     {OperatorPrompts::Button::Yes, OperatorPrompts::Button::No,
                         OperatorPrompts::Button::Cancel},
                     QString());
             }),
        QStringLiteral("prompt-quit.png"));
    keep(savePromptPicture(target.filePath(QStringLiteral("prompt-file.png")),
             [&home](WidgetPrompts &p) {
                 p.fileName(
                     {OperatorPrompts::FileMode::OpenAny, QStringLiteral("Protokolldatei öffnen"),
                         home.filePath(QStringLiteral("logfile")),
                         QStringLiteral("Protokolldateien (*.LOG)|*.log|Alle Dateien (*.*)|*.*")});
             }),
        QStringLiteral("prompt-file.png"));

    for (const QString &path : saved)
        QTextStream(stdout) << "Saved " << path << '\n';
    return saved.size() == 6 ? 0 : 1;
}
