#include "app/Service.h"

namespace {

// How often the status line for systemd is looked at; it is sent only when it has changed.
constexpr int kStatusTickMs = 1000;

} // namespace

Service::Service(const QString &App_Pfad)
    : m_core(App_Pfad, m_platform.with(m_prompts, m_loginDialog, m_trayIcon))
{
    Lifecycle &lifecycle = m_core.lifecycle;
    QObject::connect(&m_core.termination, &TerminationSignals::terminationRequested, &lifecycle,
        [&lifecycle] { lifecycle.Form_QueryUnload(Lifecycle::BySystem, false); });
    QObject::connect(&m_core.end, &ProgramEnd::endingBegan, &m_notifier, [this] {
        m_statusTick.stop();
        m_notifier.stopping();
    });
    m_statusTick.setInterval(kStatusTickMs);
    QObject::connect(&m_statusTick, &QTimer::timeout, &m_notifier,
        [this] { m_notifier.status(m_core.statusReport.summary()); });
}

void Service::start(const QStringList &arguments)
{
    if (!m_core.start(arguments))
        return;
    m_notifier.ready();
    m_notifier.status(m_core.statusReport.summary());
    m_statusTick.start();
}
