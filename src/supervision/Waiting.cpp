/*
 * Time and file helpers. TimeStamp gives local time as a Julian day number with a day fraction,
 * shifted by some seconds. Pause polls it while running events, and FileExist finds a file by
 * listing its directory.
 */
#include "supervision/Waiting.h"

#include "supervision/ProgramEnd.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

constexpr double kSecondsPerDay = 86400.0;

} // namespace

double TimeStamp(double seconds)
{
    const QDateTime now = QDateTime::currentDateTime();
    const double sinceMidnight = now.time().msecsSinceStartOfDay() / 1000.0;
    // Example: 18:00 plus 10 s adds (64800 + 10) / 86400 ≈ 0.7501 to the day number; a shift past
    // midnight rolls into the next day's value.
    return static_cast<double>(now.date().toJulianDay())
           + (sinceMidnight + seconds) / kSecondsPerDay;
}

bool Pause(double seconds, qint16 events, const ProgramEnd &end)
{
    const double until = TimeStamp(seconds);
    while (!end.ending() && until > TimeStamp(0)) {
        QThread::msleep(1);
        QCoreApplication::processEvents();
        // A non-zero events argument runs the event queue a second time per millisecond.
        if (events != 0)
            QCoreApplication::processEvents();
    }
    return !end.ending();
}

bool FileExist(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty())
        return false;
    return !QDir(info.path())
                .entryList({name}, QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}
