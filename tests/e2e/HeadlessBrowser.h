#pragma once

// Debian's Chromium without a screen, driven through its DevTools protocol: one page, whose
// script errors (uncaught exceptions, console errors, failed loads) are collected from the
// moment the browser is attached, and on which expressions are evaluated. Each browser has a
// fresh profile of its own and no network but what the page asks for.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <optional>

class HeadlessBrowser
{
public:
    static constexpr int kStopMs = 5000;

    HeadlessBrowser() = default;
    HeadlessBrowser(const HeadlessBrowser &) = delete;
    HeadlessBrowser &operator=(const HeadlessBrowser &) = delete;
    ~HeadlessBrowser() { stop(); }

    // The Chromium program, or nothing when it is not installed.
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    // Starts the browser on a blank page and attaches to that page; returns why that failed, or
    // nothing.
    QString start(int timeoutMs)
    {
        if (!m_profile.isValid())
            return QStringLiteral("no temporary directory");
        m_browser.setStandardOutputFile(QProcess::nullDevice());
        m_browser.setStandardErrorFile(m_profile.filePath(QStringLiteral("stderr.log")));
        m_browser.start(program(),
            {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                QStringLiteral("--user-data-dir=") + m_profile.filePath(QStringLiteral("profile")),
                QStringLiteral("--remote-debugging-port=0"), QStringLiteral("about:blank")});
        if (!m_browser.waitForStarted(timeoutMs))
            return QStringLiteral("Chromium did not start: ") + m_browser.errorString();
        // With port 0 the browser chooses one and writes it to its profile.
        const QString portFile = m_profile.filePath(QStringLiteral("profile/DevToolsActivePort"));
        if (!QTest::qWaitFor([&] { return portNamedIn(portFile) != 0; }, timeoutMs))
            return QStringLiteral("Chromium named no DevTools port: ") + log();
        const QString target = pageTarget(portNamedIn(portFile), timeoutMs);
        if (target.isEmpty())
            return QStringLiteral("Chromium has no page to attach to");
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket,
            [this](const QString &message) { take(message); });
        QSignalSpy connected(&m_socket, &QWebSocket::connected);
        m_socket.open(QUrl(target));
        if (!connected.wait(timeoutMs))
            return QStringLiteral("no DevTools connection: ") + m_socket.errorString();
        for (const char *domain : {"Runtime.enable", "Log.enable", "Page.enable"}) {
            if (!call(QString::fromLatin1(domain), {}, timeoutMs))
                return QStringLiteral("DevTools did not answer ") + QString::fromLatin1(domain);
        }
        return {};
    }

    // Loads the address in the page; false when the browser did not take it.
    bool navigate(const QString &url, int timeoutMs)
    {
        const auto result =
            call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}}, timeoutMs);
        return result && !result->contains(QStringLiteral("errorText"));
    }

    // The value of the expression in the page (strings, numbers, plain objects); nothing when
    // it threw or the browser did not answer in time.
    std::optional<QJsonValue> evaluate(const QString &expression, int timeoutMs)
    {
        const auto result = call(QStringLiteral("Runtime.evaluate"),
            {{QStringLiteral("expression"), expression}, {QStringLiteral("returnByValue"), true}},
            timeoutMs);
        if (!result || result->contains(QStringLiteral("exceptionDetails")))
            return std::nullopt;
        return result->value(QStringLiteral("result"))[QStringLiteral("value")];
    }

    // Every uncaught exception, console error and error entry of the browser's log so far.
    const QStringList &errors() const { return m_errors; }
    // What the browser wrote to stderr.
    QString log() const
    {
        QFile file(m_profile.filePath(QStringLiteral("stderr.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    // Ends the browser and removes its profile (the log with it).
    void stop()
    {
        m_socket.abort();
        if (m_browser.state() != QProcess::NotRunning) {
            m_browser.terminate();
            if (!m_browser.waitForFinished(kStopMs)) {
                m_browser.kill();
                m_browser.waitForFinished(kStopMs);
            }
        }
        // Its helper processes may still be writing to the profile for a moment.
        if (!QTest::qWaitFor([this] { return m_profile.remove(); }, kStopMs))
            qWarning().noquote() << "Chromium's profile stays behind:" << m_profile.path();
    }

private:
    static quint16 portNamedIn(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        // The port and a line end, then the browser's own path: a file still being written
        // has no line end yet.
        const QByteArray content = file.readAll();
        const qsizetype end = content.indexOf('\n');
        return end > 0 ? content.left(end).toUShort() : 0;
    }

    // The DevTools address of the browser's page.
    static QString pageTarget(quint16 port, int timeoutMs)
    {
        QNetworkAccessManager client;
        QNetworkReply *reply = client.get(
            QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(timeoutMs))
            return {};
        const QJsonArray targets = QJsonDocument::fromJson(reply->readAll()).array();
        reply->deleteLater();
        for (const QJsonValue &target : targets) {
            if (target[QStringLiteral("type")] == QStringLiteral("page"))
                return target[QStringLiteral("webSocketDebuggerUrl")].toString();
        }
        return {};
    }

    // Sends one command and waits for its answer: its result, or nothing.
    std::optional<QJsonObject> call(const QString &method, const QJsonObject &params, int timeoutMs)
    {
        const int id = ++m_lastId;
        QJsonObject command {{QStringLiteral("id"), id}, {QStringLiteral("method"), method}};
        if (!params.isEmpty())
            command.insert(QStringLiteral("params"), params);
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson()));
        if (!QTest::qWaitFor([&] { return m_answers.contains(id); }, timeoutMs))
            return std::nullopt;
        const QJsonObject answer = m_answers.take(id);
        if (answer.contains(QStringLiteral("error")))
            return std::nullopt;
        return answer.value(QStringLiteral("result")).toObject();
    }

    void take(const QString &message)
    {
        const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
        if (object.contains(QStringLiteral("id"))) {
            m_answers.insert(object.value(QStringLiteral("id")).toInt(), object);
            return;
        }
        const QString event = object.value(QStringLiteral("method")).toString();
        const QJsonObject params = object.value(QStringLiteral("params")).toObject();
        if (event == QStringLiteral("Runtime.exceptionThrown")) {
            const QJsonObject details = params[QStringLiteral("exceptionDetails")].toObject();
            m_errors << QStringLiteral("exception: ")
                            + details[QStringLiteral("exception")][QStringLiteral("description")]
                                  .toString(details[QStringLiteral("text")].toString());
        } else if (event == QStringLiteral("Runtime.consoleAPICalled")
                   && params[QStringLiteral("type")] == QStringLiteral("error")) {
            m_errors << QStringLiteral("console: ")
                            + QString::fromUtf8(
                                QJsonDocument(params[QStringLiteral("args")].toArray())
                                    .toJson(QJsonDocument::Compact));
        } else if (event == QStringLiteral("Log.entryAdded")
                   && params[QStringLiteral("entry")][QStringLiteral("level")]
                          == QStringLiteral("error")) {
            m_errors << QStringLiteral("log: ")
                            + params[QStringLiteral("entry")][QStringLiteral("text")].toString();
        }
    }

    QTemporaryDir m_profile;
    QProcess m_browser;
    QWebSocket m_socket;
    int m_lastId = 0;
    QHash<int, QJsonObject> m_answers;
    QStringList m_errors;
};
