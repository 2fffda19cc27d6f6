#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

// Two connected pseudo-terminals, made by socat and reachable at two link paths; they go away
// with the object or when stopped (as a pulled adapter does), and a new pair may be made at
// the same paths again.
class PtyPair
{
public:
    PtyPair() = default;
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;
    ~PtyPair() { stop(); }

    // Makes the pair; returns why that failed, or nothing.
    QString start(const QString &firstEnd, const QString &secondEnd, int timeoutMs = 20000)
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (socat.isEmpty())
            return QStringLiteral("the pseudo-terminal pair needs socat (Debian package socat)");
        m_links = {firstEnd, secondEnd};
        m_socat.start(socat, {QStringLiteral("pty,raw,echo=0,link=") + firstEnd,
                                 QStringLiteral("pty,raw,echo=0,link=") + secondEnd});
        if (!m_socat.waitForStarted(timeoutMs))
            return QStringLiteral("socat: ") + m_socat.errorString();
        QElapsedTimer timer;
        timer.start();
        while (!QFileInfo::exists(firstEnd) || !QFileInfo::exists(secondEnd)) {
            if (timer.hasExpired(timeoutMs) || m_socat.state() == QProcess::NotRunning)
                return QStringLiteral("socat made no line: ")
                       + QString::fromLocal8Bit(m_socat.readAllStandardError());
            QThread::msleep(5);
        }
        return {};
    }

    void stop()
    {
        if (m_socat.state() == QProcess::NotRunning)
            return;
        m_socat.kill();
        m_socat.waitForFinished();
        // Killed, socat leaves its links behind, pointing at devices that are gone.
        for (const QString &link : std::as_const(m_links))
            QFile::remove(link);
    }

private:
    QProcess m_socat;
    QStringList m_links;
};
