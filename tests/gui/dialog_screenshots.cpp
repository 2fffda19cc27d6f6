// Saves the teaching dialog and the cancel dialog of the log transfer as they look to the
// operator, as <folder>/frmProfile_learn.png and <folder>/frmCancelSend.png.
//   usage: telvarin-dialog-screenshots <folder>

#include "gui/CancelSendDialog.h"
#include "gui/DialogPictures.h"
#include "gui/ProfileTeachingDialog.h"
#include "support/ReplayRig.h"
#include "support/TeachingRig.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Names the picture after the dialog's objectName, prints whether it was saved, and hides the
// dialog afterwards.
bool save(QWidget &dialog, const QString &folder)
{
    const QString path = QDir(folder).filePath(dialog.objectName() + QStringLiteral(".png"));
    const bool saved = saveWindowPicture(dialog, path);
    std::printf("%s %s\n", saved ? "saved" : "NOT saved", qPrintable(path));
    dialog.hide();
    return saved;
}

} // namespace

int main(int argc, char *argv[])
{
    // Uses the offscreen platform unless the caller chose one, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Wrong usage exits with 2; any failed setup or picture exits with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);

    // The teaching profile is written into a temporary folder that is removed when dir goes out of
    // scope at the end of main.
    QTemporaryDir dir;
    if (!dir.isValid() || !TeachingRig::writeProfile(dir.path()))
        return 1;
    TeachingRig teaching(dir.path());
    teaching.receive(QStringLiteral("12  0456 Station3 Bett 2 Zimmer 456"));
    teaching.teaching.prepareSample();
    ProfileTeachingDialog teachingDialog(teaching.teaching);
    teaching.teaching.Form_Load();
    bool saved = save(teachingDialog, folder);
    teaching.teaching.Form_Unload();

    ReplayRig replay(512);
    CancelSendDialog cancelDialog(replay.replay);
    if (!replay.start(QByteArray(4096, '1')))
        return 1;
    // Two ticks, so that the picture shows the transfer under way.
    replay.replay.tick();
    replay.replay.tick();
    // save comes first in the &&, so the second picture is taken even when the first one failed.
    saved = save(cancelDialog, folder) && saved;
    return saved ? 0 : 1;
}
