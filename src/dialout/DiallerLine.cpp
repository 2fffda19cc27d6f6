#include "dialout/DiallerLine.h"

#include "common/Clock.h"
#include "common/CommaList.h"
#include "common/Files.h"
#include "config/Settings.h"
#include "dialout/DialOutRecords.h"
#include "journal/RecordList.h"
#include "platform/ProgramStarter.h"

#include <QFile>

#include <utility>

namespace {

constexpr QLatin1String kTakenReason("Normal call clearing");
// A disconnect.dat still without its line end is read again on the next ticks; after these
// many it is taken as it stands.
constexpr int kUnfinishedMarkerTicks = 3;
// A run asked to end is killed after this; a marker without a call counts this long after
// its run ended.
constexpr qint64 kGraceMs = 2000;

} // namespace

LineTwoMarkers::LineTwoMarkers(const QString &App_Pfad)
    : m_disconnect(App_Pfad + QStringLiteral("/disconnect.dat"))
    , m_ok(App_Pfad + QStringLiteral("/L2_ok.dat"))
{
}

bool LineTwoMarkers::prepareAttempt() const
{
    QFile::remove(m_disconnect);
    replaceFile(m_ok, CommaListWriter().text(QStringLiteral("!")).endLine().content());
    return !QFile::exists(m_disconnect);
}

std::optional<LineTwoMarkers::EndMarker> LineTwoMarkers::endMarker() const
{
    if (!QFile::exists(m_disconnect))
        return std::nullopt;
    return read(readWholeFile(m_disconnect).value_or(QByteArray()));
}

LineTwoMarkers::EndMarker LineTwoMarkers::read(const QByteArray &content)
{
    EndMarker marker {reasonOf(content), std::nullopt, content.endsWith('\n')};
    const qsizetype firstLineEnd = content.indexOf('\n');
    if (firstLineEnd >= 0) {
        const QByteArray second = content.mid(firstLineEnd + 1).trimmed();
        bool isNumber = false;
        const CallId call = second.toULongLong(&isNumber);
        if (isNumber && call != 0)
            marker.call = call;
    }
    return marker;
}

QString LineTwoMarkers::reasonOf(const QByteArray &content)
{
    QString reason;
    CommaListReader(content).readText(reason);
    return reason;
}

DiallerLine::DiallerLine(QString App_Pfad, ProgramStarter &starter, DialOutTrace &trace,
    const Settings &settings, const Clock &clock)
    : m_appPath(std::move(App_Pfad))
    , m_starter(starter)
    , m_trace(trace)
    , m_settings(settings)
    , m_clock(clock)
    , m_markers(m_appPath)
{
}

DiallerLine::~DiallerLine() = default;

void DiallerLine::watchRun()
{
    if (!m_run)
        return;
    const QDateTime now = m_clock.now();
    if (!m_run->running()) {
        if (!m_runEnded)
            m_runEnded = now;
        return;
    }
    if (m_terminated && m_terminated->msecsTo(now) >= kGraceMs)
        m_run->kill();
}

bool DiallerLine::belongsToAttempt(const LineTwoMarkers::EndMarker &marker) const
{
    if (marker.call)
        return *marker.call == m_call;
    if (m_staleMarker)
        return false;
    return !m_runEnded || m_runEnded->msecsTo(m_clock.now()) <= kGraceMs;
}

void DiallerLine::tick()
{
    watchRun();
    if (m_call == 0)
        return;
    const auto marker = m_markers.endMarker();
    if (!marker || !belongsToAttempt(*marker))
        return;
    if (!marker->complete && ++m_unfinishedMarkerTicks <= kUnfinishedMarkerTicks)
        return;
    const CallId ended = std::exchange(m_call, 0);
    m_events.ended(ended, {marker->reason == kTakenReason, marker->reason});
}

void DiallerLine::dial(CallId call, const QString &Ziel)
{
    // Whatever the previous run still does, it has had its time.
    if (m_run && m_run->running())
        m_run->kill();
    m_run.reset();
    m_runEnded.reset();
    m_terminated.reset();
    m_call = call;
    m_staleMarker = !m_markers.prepareAttempt();
    m_unfinishedMarkerTicks = 0;
    const QString number = m_settings.Wahl_Zusatz + Ziel;
    // Each entry is one argument of the program: the number can never become a command. A
    // dialler that does not start is not reported; the attempt then ends by time-out.
    m_run = m_starter.start(m_appPath + QStringLiteral("/l2"),
        {u'-' + QString::number(m_settings.MSN2), u'-' + number, QStringLiteral("-45"),
            QStringLiteral("-id") + QString::number(call)},
        m_appPath);
    m_trace.addLine(QStringLiteral("Anruf begonnen :  ") + number, RecordList::Colour::Grey, 2);
}

void DiallerLine::hangUp()
{
    m_call = 0;
    if (m_run && m_run->running() && !m_terminated) {
        m_run->terminate();
        m_terminated = m_clock.now();
    }
}
