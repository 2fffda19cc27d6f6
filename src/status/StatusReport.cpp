/*
 * Reads the state of the two dial-out lines, their call memories, the overflow queue, the
 * watchdog, the serial link and the receive engine from the Sources given at construction, and
 * renders it three ways: a compact JSON document, a metrics text in the Prometheus exposition
 * format, and a one-line summary. Each call reads everything afresh, so the reports are snapshots
 * and the report keeps no state of its own. Per-line views come from linesOf, which pairs each
 * line's call memory with the activity derived from its dialer.
 */
#include "status/StatusReport.h"

#include "common/Clock.h"
#include "dialout/DialOutLines.h"
#include "intake/CallLedger.h"
#include "intake/ReceiveEngine.h"
#include "intake/SerialLink.h"
#include "journal/CallStatistics.h"
#include "journal/RecordList.h"
#include "supervision/WatchdogCounter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <optional>

namespace {

using Event = CallStatistics::Event;

// Names one CallStatistics event under its JSON key, its metric name and the metric's help text.
struct Counter
{
    Event event;
    QLatin1String key; // in the JSON document
    const char *metric;
    const char *help;
};

// Sized by kEvents; json() and metrics() both walk it in this order, so the counters appear in
// this order in both.
const std::array<Counter, CallStatistics::kEvents> kCounters {{
    {Event::Admitted, QLatin1String("admitted"), "telvarin_calls_admitted_total",
        "Calls admitted into the call memory of the line since the program started."},
    {Event::DialAttempt, QLatin1String("dialAttempts"), "telvarin_dial_attempts_total",
        "Dial attempts begun on the line since the program started."},
    {Event::Taken, QLatin1String("taken"), "telvarin_calls_taken_total",
        "Calls taken by a handset on the line since the program started."},
    {Event::GivenUp, QLatin1String("givenUp"), "telvarin_calls_given_up_total",
        "Calls given up after 30 unanswered attempts (Ruf 30 x wiederholt) since the program "
        "started."},
    {Event::FaultReport, QLatin1String("faultReports"), "telvarin_fault_reports_total",
        "Fault reports placed to the fault target by the line since the program started."},
}};

// What a line is doing, read from its dialer and its call memory.
struct Activity
{
    enum class Kind { Idle, Ringing, Repeating };
    Kind kind = Kind::Idle;
    int slot = 0;
    QString room;
    int ticks = 0; // ringing: since the call started; repeating: idle ticks of the pause so far
};

// `slot` is the slot the dialer works on; a call rings while it has an active room, and an
// idle line waits to repeat the call of that slot while its attempt counter is not 0.
Activity activityOf(const RepeatingDialer &dialer, const CallMemory &memory)
{
    const QString &active = dialer.aktiver_Ruf();
    const int ringTicks = dialer.Rufdauer();
    // -1 when the dialer names no slot.
    const int slot = dialer.sp_add_to_call().value_or(-1);
    const int pauseTicks = dialer.warten();
    // A non-empty active room wins: the line counts as ringing even while its slot also has
    // attempts left.
    if (!active.isEmpty())
        return {Activity::Kind::Ringing, slot, active, ringTicks};
    // Example: slot 3 with 2 attempts and no active room reads as repeating room Rufspeicher(3)
    // with the pause's ticks; attempts 0, or a slot outside 0 to kSlots-1, leave the line idle.
    if (slot >= 0 && slot < CallMemory::kSlots && memory.Rufwiederholung(slot) != 0)
        return {Activity::Kind::Repeating, slot, memory.Rufspeicher(slot), pauseTicks};
    return {};
}

// One line's view: its number (1 or 2), a reference into the ledger's call memory, which must
// outlive the Line, and its activity.
struct Line
{
    int number;
    const CallMemory &memory;
    Activity activity;
};

std::array<Line, 2> linesOf(const StatusReport::Sources &s)
{
    const CallMemory &memory1 = s.ledger.memory(1);
    const CallMemory &memory2 = s.ledger.memory(2);
    return {{{1, memory1, activityOf(s.dialOut.line1(), memory1)},
        {2, memory2, activityOf(s.dialOut.line2(), memory2)}}};
}

QString stateName(Activity::Kind kind)
{
    switch (kind) {
    case Activity::Kind::Ringing: return QStringLiteral("ringing");
    case Activity::Kind::Repeating: return QStringLiteral("repeating");
    case Activity::Kind::Idle: break;
    }
    return QStringLiteral("idle");
}

QString controllerState(const CapiRegistration &registration)
{
    if (!registration.configured())
        return QStringLiteral("not configured");
    return registration.registered() ? QStringLiteral("registered") : QStringLiteral("away");
}

QString portState(const SerialLink &link)
{
    if (link.portLost())
        return QStringLiteral("lost");
    // portLost is checked first, so a lost port reads as lost whatever Port_offen says; -1 from
    // Port_offen reads as open, any other value as closed.
    return link.Port_offen() == -1 ? QStringLiteral("open") : QStringLiteral("closed");
}

// Seconds since the last byte arrived from the nurse-call system (never below 0, should the
// clock be set back); nothing before the first.
std::optional<qint64> secondsSinceTransmission(const StatusReport::Sources &s)
{
    const std::optional<QDateTime> last = s.link.lastTransmission();
    if (!last)
        return std::nullopt;
    // Example: last byte at 10:00:05 and the clock now set back to 10:00:00 gives -5, reported as
    // 0.
    return std::max<qint64>(0, last->secsTo(s.clock.now()));
}

QString transmissionText(const StatusReport::Sources &s)
{
    const std::optional<qint64> seconds = secondsSinceTransmission(s);
    return seconds ? QStringLiteral("letzte Übertragung vor %1 s").arg(*seconds)
                   : QStringLiteral("noch keine Übertragung");
}

QString colourName(RecordList::Colour colour)
{
    switch (colour) {
    case RecordList::Colour::Yellow: return QStringLiteral("yellow");
    case RecordList::Colour::Red: return QStringLiteral("red");
    case RecordList::Colour::Grey: return QStringLiteral("grey");
    case RecordList::Colour::None: break;
    }
    return QStringLiteral("none");
}

QJsonObject memoryObject(const Line &line)
{
    QJsonArray entries;
    // Every slot is listed, empty ones included, with its index, room and attempt counter.
    for (int slot = 0; slot < CallMemory::kSlots; ++slot)
        entries.append(QJsonObject {{QStringLiteral("slot"), slot},
            {QStringLiteral("room"), line.memory.Rufspeicher(slot)},
            {QStringLiteral("attempts"), line.memory.Rufwiederholung(slot)}});
    // dialling carries the dialer's slot only while the line rings, and is null otherwise, also
    // while the line waits to repeat a call.
    const bool ringing = line.activity.kind == Activity::Kind::Ringing;
    return {{QStringLiteral("memory"), line.number},
        {QStringLiteral("waiting"), line.memory.occupiedSlots()},
        {QStringLiteral("writePosition"), line.memory.Rufzeiger()},
        {QStringLiteral("dialling"), ringing ? QJsonValue(line.activity.slot) : QJsonValue()},
        {QStringLiteral("slots"), entries}};
}

// The calls that wait for a free slot, first to move up first.
QJsonArray overflowRows(const CallLedger &ledger)
{
    QJsonArray rows;
    for (const StoredCall &call : ledger.overflow())
        rows.append(QJsonObject {
            {QStringLiteral("room"), call.room}, {QStringLiteral("attempts"), call.attempts}});
    return rows;
}

QJsonObject lineObject(const Line &line, const CallStatistics &statistics)
{
    QJsonObject object {{QStringLiteral("line"), line.number},
        {QStringLiteral("state"), stateName(line.activity.kind)}};
    // Slot, room, ticks and attempts appear only for a ringing or repeating line; an idle line has
    // just its number and state.
    if (line.activity.kind != Activity::Kind::Idle) {
        object.insert(QStringLiteral("slot"), line.activity.slot);
        object.insert(QStringLiteral("room"), line.activity.room);
        object.insert(QStringLiteral("ticks"), line.activity.ticks);
        object.insert(QStringLiteral("attempts"), line.memory.Rufwiederholung(line.activity.slot));
    }
    QJsonObject counters;
    // The counters carry this line's totals under the JSON keys of kCounters.
    for (const Counter &counter : kCounters)
        counters.insert(
            counter.key, static_cast<qint64>(statistics.total(line.number, counter.event)));
    object.insert(QStringLiteral("counters"), counters);
    return object;
}

QJsonArray recordRows(const RecordList &list)
{
    QJsonArray rows;
    // Row 0 is never reported; rows 1 up to kRecordRows are. Example: 5 rows and kRecordRows 20
    // give rows 1 to 4; an empty list gives -1 and no rows.
    const int last = std::min(list.rowCount() - 1, StatusReport::kRecordRows);
    for (int row = 1; row <= last; ++row) {
        const RecordList::Colour colour = list.colour(row);
        QJsonObject object {{QStringLiteral("text"), list.text(row)},
            {QStringLiteral("colour"), colourName(colour)}};
        if (colour != RecordList::Colour::None)
            object.insert(QStringLiteral("rgb"),
                QStringLiteral("#%1").arg(RecordList::rgbOf(colour), 6, 16, QLatin1Char('0')));
        rows.append(object);
    }
    return rows;
}

// The text exposition format: per family its help and type lines, then its samples.
class Exposition
{
public:
    void family(const char *name, const char *type, const char *help)
    {
        // Writes the family's two header lines, e.g. "# HELP name help" and "# TYPE name counter";
        // name and help are written as they stand.
        m_text += QByteArrayLiteral("# HELP ") + name + ' ' + help + QByteArrayLiteral("\n# TYPE ")
                  + name + ' ' + type + '\n';
    }
    // line 0: a sample without labels.
    void sample(const char *name, qint64 value, int line = 0)
    {
        m_text += name;
        // Example: sample("x", 3, 2) writes x{line="2"} 3, and sample("x", 3) writes x 3.
        if (line != 0)
            m_text +=
                QByteArrayLiteral("{line=\"") + QByteArray::number(line) + QByteArrayLiteral("\"}");
        m_text += ' ' + QByteArray::number(value) + '\n';
    }
    const QByteArray &text() const { return m_text; }

private:
    QByteArray m_text;
};

} // namespace

StatusReport::StatusReport(const Sources &sources)
    : m_s(sources)
{
}

QByteArray StatusReport::json() const
{
    QJsonArray memories;
    QJsonArray lines;
    for (const Line &line : linesOf(m_s)) {
        memories.append(memoryObject(line));
        QJsonObject object = lineObject(line, m_s.statistics);
        if (line.number == 1)
            object.insert(QStringLiteral("controller"),
                controllerState(m_s.dialOut.capiLine().capi().registration()));
        lines.append(object);
    }
    const std::optional<qint64> since = secondsSinceTransmission(m_s);
    const QDateTime now = m_s.clock.now();
    // The time is fixed at its current UTC offset, so its ISO text carries that numeric offset.
    const QJsonObject gateway {{QStringLiteral("host"), m_s.host},
        {QStringLiteral("version"), m_s.version},
        {QStringLiteral("time"), now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)}};
    // sinceTransmission is null until the first byte has arrived.
    const QJsonObject document {{QStringLiteral("gateway"), gateway},
        {QStringLiteral("memories"), memories}, {QStringLiteral("lines"), lines},
        {QStringLiteral("overflow"), overflowRows(m_s.ledger)},
        {QStringLiteral("watchdog"), m_s.watchdog.Watchdog_Zaehler()},
        {QStringLiteral("port"), portState(m_s.link)},
        {QStringLiteral("sinceTransmission"), since ? QJsonValue(*since) : QJsonValue()},
        {QStringLiteral("records"), recordRows(m_s.recordList)}};
    return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

QByteArray StatusReport::metrics() const
{
    Exposition out;
    for (const Counter &counter : kCounters) {
        out.family(counter.metric, "counter", counter.help);
        // Each counter family gets one sample per line, 1 to kLines, labelled with that line.
        for (int line = 1; line <= CallStatistics::kLines; ++line)
            out.sample(counter.metric,
                static_cast<qint64>(m_s.statistics.total(line, counter.event)), line);
    }
    out.family("telvarin_calls_waiting", "gauge", "Calls waiting in the call memory of the line.");
    out.sample("telvarin_calls_waiting", m_s.ledger.memory(1).occupiedSlots(), 1);
    out.sample("telvarin_calls_waiting", m_s.ledger.memory(2).occupiedSlots(), 2);
    out.family("telvarin_calls_overflow", "gauge",
        "Calls that found both call memories full and wait for a free slot.");
    out.sample("telvarin_calls_overflow", static_cast<qint64>(m_s.ledger.overflow().size()));
    out.family("telvarin_watchdog_level", "gauge",
        "The watchdog counter (Watchdog_Zaehler): unanswered calls and silent minutes raise it, "
        "a taken call resets it.");
    out.sample("telvarin_watchdog_level", m_s.watchdog.Watchdog_Zaehler());
    out.family("telvarin_serial_port_open", "gauge",
        "1 while the serial port to the nurse-call system is open, else 0.");
    // A lost port counts as not open, since portState answers lost before it looks at Port_offen.
    out.sample("telvarin_serial_port_open", portState(m_s.link) == QLatin1String("open") ? 1 : 0);
    out.family("telvarin_last_transmission_timestamp_seconds", "gauge",
        "When the last byte arrived from the nurse-call system, in seconds since the epoch; 0 "
        "while nothing has arrived since the program started.");
    const std::optional<QDateTime> last = m_s.link.lastTransmission();
    // 0 before any byte has arrived, as the help text says.
    out.sample("telvarin_last_transmission_timestamp_seconds", last ? last->toSecsSinceEpoch() : 0);
    out.family("telvarin_selections_total", "counter",
        "Selections of the nurse-call system answered with ACK since the program started.");
    out.sample("telvarin_selections_total", static_cast<qint64>(m_s.engine.selections()));
    out.family("telvarin_records_total", "counter",
        "Records received from the nurse-call system since the program started.");
    out.sample("telvarin_records_total", static_cast<qint64>(m_s.engine.records()));
    out.family("telvarin_controller_registered", "gauge",
        "1 while line 1 is registered with its CAPI controller, else 0.");
    out.sample("telvarin_controller_registered",
        m_s.dialOut.capiLine().capi().registration().registered() ? 1 : 0, 1);
    return out.text();
}

QString StatusReport::summary() const
{
    QStringList parts {QStringLiteral("port ") + portState(m_s.link), transmissionText(m_s)};
    // Read once and walked twice: the memory counts first, then what each line does.
    const auto lines = linesOf(m_s);
    for (const Line &line : lines)
        parts.append(QStringLiteral("memory %1: %2 waiting")
                         .arg(line.number)
                         .arg(line.memory.occupiedSlots()));
    // The overflow part appears only when calls wait there.
    if (const auto overflow = m_s.ledger.overflow().size(); overflow != 0)
        parts.append(QStringLiteral("overflow: %1 waiting").arg(overflow));
    for (const Line &line : lines) {
        QString doing = stateName(line.activity.kind);
        if (line.activity.kind != Activity::Kind::Idle)
            doing += u' ' + line.activity.room.trimmed();
        parts.append(QStringLiteral("line %1: %2").arg(line.number).arg(doing));
    }
    return parts.join(QStringLiteral(", "));
}
