#include "app/Service.h"

#include "adapters/JournalLine.h"

namespace {

// How often the status line for systemd is looked at; it is sent only when it has changed.
constexpr int kStatusTickMs = 1000;

} // namespace

Service::Service(const QString &App_Pfad)
    : m_core(App_Pfad, m_platform.with(m_prompts, m_loginDialog, m_trayIcon))
{
    sendQtMessagesToJournal();
    Lifecycle &lifecycle = m_core.lifecycle;
    QObject::connect(&m_core.termination, &TerminationSignals::terminationRequested, &lifecycle,
        [&lifecycle] { lifecycle.Form_QueryUnload(Lifecycle::BySystem, false); });
    QObject::connect(&m_core.end, &ProgramEnd::endingBegan, &m_notifier, [this] {
        m_statusTick.stop();
        m_notifier.stopping();
    });
    QObject::connect(m_platform.restart.get(), &SystemRestart::refused, [](const QString &reason) {
        writeJournalLine(
            stderr, JournalPriority::Error, QStringLiteral("PC Neustart abgelehnt: ") + reason);
    });
    // A serial line lost while running is a warning in the journal, its return news.
    QObject::connect(&m_core.link, &SerialLink::lossBegan, [](const QString &reason) {
        writeJournalLine(stderr, JournalPriority::Warning,
            QStringLiteral("Schnittstelle ausgefallen: ") + reason
                + QStringLiteral(" (neuer Versuch nach 1 bis 30 s)"));
    });
    QObject::connect(&m_core.link, &SerialLink::lossEnded, [](const QString &port) {
        writeJournalLine(stderr, JournalPriority::Info,
            QStringLiteral("Schnittstelle wieder geöffnet: ") + port);
    });
    m_statusTick.setInterval(kStatusTickMs);
    QObject::connect(
        &m_statusTick, &QTimer::timeout, &m_notifier, [this] { m_notifier.status(statusText()); });
}

void Service::start(const QStringList &arguments)
{
    if (!m_core.start(arguments))
        return;
    if (const QStringList gaps = m_core.lifecycle.missingSetUp(); !gaps.isEmpty()) {
        m_notSetUp = QStringLiteral("nicht eingerichtet: ") + gaps.join(QStringLiteral(", "));
        writeJournalLine(stderr, JournalPriority::Error,
            m_notSetUp
                + QStringLiteral(". Der Dienst läuft weiter; Einrichtung siehe telvarin(1), "
                                 "danach \"systemctl restart telvarin\"."));
    }
    // The status first: systemd has it when the start is done.
    m_notifier.status(statusText());
    m_notifier.ready();
    m_statusTick.start();
}

QString Service::statusText() const
{
    return m_notSetUp.isEmpty() ? m_core.statusReport.summary() : m_notSetUp;
}
