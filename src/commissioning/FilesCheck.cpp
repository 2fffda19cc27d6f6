/*
 * Checks that the program directory, its Protokolle folder and the settings store's directory can
 * be written, and that Telvarin.ini and the store are writable and closed to group and others.
 * run() calls the two static helpers in turn, and each adds what it finds to a shared Problems
 * pair of lists instead of stopping, so one report names every fault at once. The findings are
 * joined with "; " into a single Finding.
 */
#include "commissioning/FilesCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

// Every group and other bit: a secret file with any of them set is reported.
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                             | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                             | QFileDevice::WriteOther | QFileDevice::ExeOther;

// The permissions as the octal mode chmod takes, "0644".
QString octalMode(QFileDevice::Permissions permissions)
{
    // Each digit is the sum of read 4, write 2 and execute 1 for one class; ReadOwner, WriteOwner,
    // ReadGroup and ReadOther give "0644".
    const auto digit = [permissions](QFileDevice::Permission read, QFileDevice::Permission write,
                           QFileDevice::Permission execute) {
        return (permissions.testFlag(read) ? 4 : 0) + (permissions.testFlag(write) ? 2 : 0)
               + (permissions.testFlag(execute) ? 1 : 0);
    };
    return QStringLiteral("0%1%2%3")
        .arg(digit(QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner))
        .arg(digit(QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup))
        .arg(digit(QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther));
}

// The directory itself, or the nearest one above it that exists: where it would be made.
QString nearestExisting(QString path)
{
    // Climbs through parents until one exists, stopping at the top, where path() returns the path
    // itself ("/" for an absolute path, "." for a relative one).
    while (!QFileInfo(path).exists() && QFileInfo(path).path() != path)
        path = QFileInfo(path).path();
    return path;
}

} // namespace

FilesCheck::FilesCheck(QString App_Pfad, QString storeFile)
    : m_appPath(std::move(App_Pfad))
    , m_storeFile(std::move(storeFile))
{
}

Finding FilesCheck::run() const
{
    Problems problems;
    needWritableDirectory(m_appPath, problems);
    const QString protocols = m_appPath + QStringLiteral("/Protokolle");
    // Protokolle is checked only once it exists as a directory; when it is missing it is not
    // reported.
    if (QFileInfo(protocols).isDir())
        needWritableDirectory(protocols, problems);
    needSecretFile(m_appPath + QStringLiteral("/Telvarin.ini"), problems);
    // The store's directory may not exist yet; its nearest existing ancestor must then be writable
    // so that it can be made.
    needWritableDirectory(nearestExisting(QFileInfo(m_storeFile).path()), problems);
    needSecretFile(m_storeFile, problems);
    if (!problems.what.isEmpty())
        return Finding::problem(
            problems.what.join(QStringLiteral("; ")), problems.advice.join(QStringLiteral("; ")));
    return Finding::ok(m_appPath + QStringLiteral(", ") + m_storeFile);
}

void FilesCheck::needWritableDirectory(const QString &path, Problems &problems)
{
    // Writing is tested by making a real file: open() creates it, and the QTemporaryFile removes
    // it when it goes out of scope.
    QTemporaryFile probe(path + QStringLiteral("/.telvarin-check-XXXXXX"));
    if (probe.open())
        return;
    problems.what << QStringLiteral("%1 ist nicht beschreibbar").arg(path);
    problems.advice << QStringLiteral("dem Benutzer von Telvarin Schreibrecht auf %1 geben (etwa "
                                      "chown telvarin:telvarin %1)")
                           .arg(path);
}

void FilesCheck::needSecretFile(const QString &path, Problems &problems)
{
    const QFileInfo file(path);
    // A file that is not there yet is no problem; its directory is checked separately.
    if (!file.exists())
        return;
    if (!file.isWritable()) {
        problems.what << QStringLiteral("%1 ist nicht beschreibbar").arg(path);
        problems.advice << QStringLiteral("dem Benutzer von Telvarin die Datei geben (etwa chown "
                                          "telvarin:telvarin %1)")
                               .arg(path);
    }
    // The report shows the full mode, so "0640" says it is the group bits that must go.
    if ((file.permissions() & kOthers).toInt() != 0) {
        problems.what << QStringLiteral("%1 hat Modus %2, hält aber Geheimnisse")
                             .arg(path, octalMode(file.permissions()));
        problems.advice << QStringLiteral("chmod 600 %1").arg(path);
    }
}
