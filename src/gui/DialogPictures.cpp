/*
 * Takes pictures of windows. The window is shown, and the event loop runs until a window manager
 * has framed it or a time limit passes. Then the frame geometry is printed to stdout and the
 * picture is grabbed and saved. saveDialogPictures builds each dialog, takes its picture and
 * closes it, one after the other.
 */
#include "gui/DialogPictures.h"

#include "gui/DialogParts.h"
#include "gui/PortPropertiesDialog.h"
#include "gui/SettingsDialog.h"

#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

namespace {

// How long a window manager may take to frame and draw a window.
constexpr int kFrameWaitMs = 5000;
// The interval between checks for the frame. Events are processed in between so that the window
// manager's reply can arrive.
constexpr int kLookMs = 50;
// After the frame has come, time for the window manager to draw it.
constexpr int kSettleMs = 300;

void runEventsFor(int ms)
{
    // A local event loop that a single-shot timer quits, so the window keeps being processed for
    // the whole time given.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Whether a window manager has put its frame around the window; waits for it a bounded time.
bool waitForFrame(const QWidget &window)
{
    const QDeadlineTimer deadline(kFrameWaitMs);
    while (!deadline.hasExpired()) {
        const QWindow *handle = window.windowHandle();
        // Non-null frame margins show that decorations have been added; an exposed handle alone is
        // not taken as framed.
        if (handle && handle->isExposed() && !handle->frameMargins().isNull())
            return true;
        runEventsFor(kLookMs);
    }
    return false;
}

} // namespace

bool saveWindowPicture(QWidget &window, const QString &path)
{
    if (!window.isVisible()) {
        window.show();
        if (auto *dialog = qobject_cast<QDialog *>(&window))
            centreDialog(*dialog);
    }
    // The offscreen platform has no window manager, so no frame is waited for and the widget is
    // grabbed on its own.
    const bool onScreen = QGuiApplication::platformName() != u"offscreen";
    const bool framed = onScreen && waitForFrame(window);
    if (onScreen && !framed)
        QTextStream(stderr) << path << ": the window manager has not framed the window\n";
    runEventsFor(kSettleMs);
    const QRect frame = window.frameGeometry();
    const QRect screen = window.screen()->geometry();
    QTextStream out(stdout);
    out << path << ": frame " << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
        << frame.height() << " on a screen of " << screen.width() << 'x' << screen.height() << '\n';
    // Window id 0 with the frame rectangle grabs that area of the screen, window decorations
    // included.
    const QPixmap picture =
        framed ? window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
               : window.grab();
    // On a real display, a window that was never framed still gives false, even though a picture
    // of the widget alone was taken.
    return (framed || !onScreen) && screen.contains(frame) && picture.save(path);
}

QStringList saveDialogPictures(
    SettingsEditor &settings, PortProperties &portProperties, const QString &directory)
{
    QStringList saved;
    const QDir target(directory);
    SettingsDialog settingsDialog(settings);
    PortPropertiesDialog portDialog(portProperties);
    for (QDialog *dialog :
        {static_cast<QDialog *>(&settingsDialog), static_cast<QDialog *>(&portDialog)}) {
        // Each file takes its dialog's object name. A dialog whose picture fails is still closed,
        // and the loop goes on to the next one.
        const QString path = target.filePath(dialog->objectName() + QStringLiteral(".png"));
        if (saveWindowPicture(*dialog, path))
            saved << path;
        dialog->close();
    }
    return saved;
}
