/*
 * Main-thread half of a serial port whose line is served by a LineSession on another thread. Every
 * step that touches the line is a lambda on LineReader, run through the session's call with a time
 * bound, and a missing answer ends the session and gives the port up. Opening reads the port's
 * line name from the store, parses it into an address, creates the session once, arms its inbox
 * with what the receive engine last reported, and then opens, sets up and raises DTR in a single
 * job. A connected network line is held rather than closed, so that reopening the same line in the
 * same event-loop turn resumes it. Errors go into m_errorNumber and m_error through fail(), which
 * returns false so setters can return its result.
 */
#include "adapters/line/ThreadedSerialPort.h"

#include "adapters/line/LineInbox.h"
#include "adapters/line/LineReader.h"
#include "adapters/line/LineSession.h"
#include "adapters/line/NetworkLineEnd.h"
#include "adapters/line/TtyEnd.h"
#include "config/PortStore.h"
#include "platform/LineAddress.h"
#include "platform/LineSettings.h"

namespace {

using std::chrono::milliseconds;

// setCommPort accepts only numbers from 1 to this value.
constexpr int kMaxPortNumber = 16;
// How long queued output may take to leave when the port closes. What is still queued then
// is discarded: the sending station repeats an exchange that was not answered.
constexpr milliseconds kCloseDrain {1000};
// How long the main thread waits for the reader's thread to do what it was asked.
constexpr milliseconds kCallBound {3000};

QString notOpen()
{
    return QStringLiteral("Die Schnittstelle ist nicht geöffnet");
}

// With a bound of 3000 ms, the integer division gives "3 s".
QString notAnswering()
{
    return QStringLiteral("Die Schnittstelle antwortet nicht innerhalb von %1 s")
        .arg(kCallBound.count() / 1000);
}

// For example, outOfRange("InputLen", -1) names the value -1 and the property InputLen.
QString outOfRange(const char *member, int value)
{
    return QStringLiteral("Ungültiger Eigenschaftswert %1 für %2")
        .arg(value)
        .arg(QLatin1String(member));
}

// What opening the line came to.
struct Opened
{
    // Stays NoError unless the opening job sets PortNotAvailable or SettingFailed.
    int number = SerialPort::NoError;
    QString reason;
    bool connected = false;
};

// The modem lines, or why they cannot be read.
struct ReadLines
{
    std::optional<LineEnd::ModemLines> lines;
    QString error;
};

// The error text of a job that was not done; nothing when it was.
std::optional<QString> refusal(bool done, const QString &error)
{
    return done ? std::nullopt : std::optional<QString>(error);
}

// Network addresses get the network end; anything else is a local device opened by TtyEnd.
std::unique_ptr<LineEnd> makeEnd(const LineAddress &address)
{
    if (address.network())
        return makeNetworkLineEnd(address);
    return std::make_unique<TtyEnd>(address.device);
}

} // namespace

ThreadedSerialPort::ThreadedSerialPort(const SettingsStore &store, QObject *parent)
    : SerialPort(parent)
    , m_store(store)
{
}

// A held line counts as open here, so it is drained and closed before the session is ended.
ThreadedSerialPort::~ThreadedSerialPort()
{
    if (m_open || !m_heldLine.isEmpty())
        closeLine(kCloseDrain);
    if (m_session)
        endSession();
}

QString ThreadedSerialPort::deviceName(int number) const
{
    return PortStore::device(m_store, number);
}

// Always returns false, so callers can write "return fail(...)".
bool ThreadedSerialPort::fail(int number, const QString &text)
{
    m_errorNumber = number;
    m_error = text;
    return false;
}

// On timeout the session is ended before giveUp, so giveUp's closeLine only clears the flags and
// sends no further job to the unresponsive thread.
template<typename R> std::optional<R> ThreadedSerialPort::ask(std::function<R(LineReader &)> job)
{
    std::optional<R> result = m_session->call<R>(std::move(job), kCallBound);
    if (!result) {
        endSession();
        giveUp(notAnswering());
    }
    return result;
}

bool ThreadedSerialPort::setCommPort(int number)
{
    if (number < 1 || number > kMaxPortNumber)
        return fail(
            InvalidPortNumber, QStringLiteral("Ungültige Schnittstellennummer %1").arg(number));
    // The number can only change while closed, because the open line belongs to the old number.
    if (m_open)
        return fail(PortOpen, QStringLiteral("Die Schnittstelle ist geöffnet"));
    m_commPort = number;
    return true;
}

// The settings are parsed even while closed, so a bad string is refused at once. While closed
// nothing more is done and the caller stores the string; the next opening applies it.
bool ThreadedSerialPort::apply(const QString &settings, int handshaking)
{
    const auto line = LineSettings::parse(settings);
    if (!line)
        return fail(InvalidPropertyValue,
            QStringLiteral("Ungültige Schnittstelleneinstellung \"%1\"").arg(settings));
    if (!m_open)
        return true;
    const auto refused =
        ask<std::optional<QString>>([line = *line, handshaking](LineReader &reader) {
            QString error;
            return refusal(reader.end().apply(line, handshaking, &error), error);
        });
    // No answer came; ask has already given the port up and recorded the error.
    if (!refused)
        return false;
    if (*refused) {
        return fail(
            SettingFailed, QStringLiteral("Die Schnittstelle kann \"%1\" nicht einstellen: %2")
                               .arg(settings, **refused));
    }
    return true;
}

bool ThreadedSerialPort::setSettings(const QString &settings)
{
    // m_settings changes only after apply succeeds, so a refused setting leaves the previous one
    // in force.
    if (!apply(settings, m_handshaking))
        return false;
    m_settings = settings;
    return true;
}

bool ThreadedSerialPort::setHandshaking(int mode)
{
    // Handshaking is 0 to 3: none, XON/XOFF, RTS/CTS, both.
    if (mode < 0 || mode > 3)
        return fail(InvalidPropertyValue, QStringLiteral("Ungültiges Handshaking %1").arg(mode));
    if (!apply(m_settings, mode))
        return false;
    m_handshaking = mode;
    return true;
}

bool ThreadedSerialPort::setPortOpen(bool open)
{
    if (open == portOpen())
        return true;
    if (!open) {
        // The receive engine closes and opens the port again after every record, to discard
        // what was received: a device server would lose what the nurse-call system sends while
        // a connection is made again.
        if (m_connected && m_openOverNetwork)
            holdLine();
        else
            closeLine(kCloseDrain);
        return true;
    }
    const QString line = deviceName(m_commPort);
    // Reopening the held line reuses it and skips a new connection.
    if (resumeHeldLine(line))
        return true;
    const auto cannotOpen = [this, &line](const QString &reason) {
        return fail(PortNotAvailable, QStringLiteral("COM%1 (%2) kann nicht geöffnet werden: %3")
                                          .arg(m_commPort)
                                          .arg(line, reason));
    };
    QString invalid;
    const auto address = LineAddress::parse(line, &invalid);
    if (!address)
        return cannotOpen(invalid);

    // The session is created once and reused by later openings until endSession drops it.
    if (!m_session) {
        m_session = new LineSession(this);
        connect(m_session, &LineSession::arrived, this, &ThreadedSerialPort::tellArrival);
        connect(m_session, &LineSession::connected, this, [this] {
            m_connected = true;
            emit connected();
        });
        // A failure reported after the port was closed or given up is ignored.
        connect(m_session, &LineSession::failed, this, [this](const QString &reason) {
            if (m_open)
                giveUp(reason);
        });
    }
    // Bytes kept over from before may hold a selection that the receive engine, waiting for one
    // since, answers now: its ACK goes out once the line is open.
    const bool answerKept = m_session->inbox().arm(m_buffered, m_answering);
    // The job runs on the reader's thread: attach the end, open it, apply settings, lower DTR if
    // asked, then answer a kept selection. Any failure closes with zero drain, in the same job.
    const auto opened = m_session->call<Opened>(
        [address = *address, settings = *LineSettings::parse(m_settings),
            handshaking = m_handshaking, dtr = m_dtrEnable, answerKept](LineReader &reader) {
            Opened result;
            reader.attach(makeEnd(address));
            LineEnd &end = reader.end();
            if (!end.open(&result.reason)) {
                result.number = PortNotAvailable;
            } else if (!end.apply(settings, handshaking, &result.reason)) {
                result.number = SettingFailed;
            } else {
                // Opening raises DTR; a device without modem lines (a pseudo-terminal) keeps it
                // as it is.
                QString ignored;
                if (!dtr)
                    end.setDtr(false, &ignored);
                result.connected = end.isConnected();
                if (answerKept)
                    reader.answerSelection();
                return result;
            }
            reader.close(milliseconds(0));
            return result;
        },
        kCallBound);
    // No answer within the bound: the session is ended and the opening counts as failed.
    if (!opened) {
        endSession();
        return cannotOpen(notAnswering());
    }
    // A selection that has had no ACK goes with the opening that failed; its sender repeats it.
    if (opened->number != SerialPort::NoError && answerKept)
        m_session->inbox().closed();
    if (opened->number == PortNotAvailable)
        return cannotOpen(opened->reason);
    if (opened->number == SettingFailed) {
        return fail(
            SettingFailed, QStringLiteral("Die Schnittstelle kann \"%1\" nicht einstellen: %2")
                               .arg(m_settings, opened->reason));
    }
    // The port's state is recorded only after a successful opening.
    m_open = true;
    m_connected = opened->connected;
    m_openLine = line;
    m_openOverNetwork = address->network();
    // Bytes that came after the main thread was last told of any, kept over from before.
    QMetaObject::invokeMethod(this, &ThreadedSerialPort::tellArrival, Qt::QueuedConnection);
    return true;
}

// Marks the port closed and remembers the line. The close is queued, so it runs after the current
// event handling, unless resumeHeldLine clears m_heldLine first.
void ThreadedSerialPort::holdLine()
{
    m_open = false;
    m_selectionAnswered = false;
    m_session->inbox().held();
    m_heldLine = m_openLine;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_heldLine.isEmpty())
                closeLine(kCloseDrain);
        },
        Qt::QueuedConnection);
}

bool ThreadedSerialPort::resumeHeldLine(const QString &line)
{
    if (m_heldLine.isEmpty())
        return false;
    // std::exchange clears the held name in both cases. A different line closes the old one and
    // returns false, so a fresh open follows.
    if (line != std::exchange(m_heldLine, QString())) {
        closeLine(kCloseDrain);
        return false;
    }
    m_open = true;
    QMetaObject::invokeMethod(this, &ThreadedSerialPort::tellArrival, Qt::QueuedConnection);
    return true;
}

// The flags are cleared first, so the port reads as closed even when no session exists or the call
// times out.
void ThreadedSerialPort::closeLine(milliseconds drain)
{
    m_heldLine.clear();
    m_open = false;
    m_connected = false;
    m_selectionAnswered = false;
    if (!m_session)
        return;
    // The call's bound grows with the drain: 1000 ms of drain gives 1000 + 3000 = 4000 ms.
    const auto closed = m_session->call<bool>(
        [drain](LineReader &reader) {
            reader.close(drain);
            return true;
        },
        drain + kCallBound);
    if (!closed)
        endSession();
    else
        m_session->inbox().closed();
}

// Disconnecting before stop keeps any signal from the ending session from reaching this object.
void ThreadedSerialPort::endSession()
{
    LineSession *session = std::exchange(m_session, nullptr);
    session->disconnect(this);
    session->stop();
    // It may be the sender of the signal being handled.
    session->deleteLater();
}

// Records the reason, closes without draining, then reports portLost with the recorded text.
void ThreadedSerialPort::giveUp(const QString &reason)
{
    fail(DeviceError, reason);
    closeLine(milliseconds(0));
    emit portLost(m_error);
}

void ThreadedSerialPort::checkDevice()
{
    if (!m_open)
        return;
    const auto failure = ask<std::optional<QString>>([](LineReader &reader) {
        // A failure the reader already knows of comes first; otherwise the end is asked to check
        // itself.
        return reader.failure() ? reader.failure() : reader.end().check();
    });
    if (failure && *failure)
        giveUp(**failure);
}

// The flag is reset before the open check, so a closed port never reports an answered selection.
QByteArray ThreadedSerialPort::input()
{
    m_selectionAnswered = false;
    if (!m_open)
        return {};
    // Takes up to m_inputLen bytes from the inbox. The taken record also says whether a selection
    // was answered and whether arrival should be told again.
    LineInbox::Taken taken = m_session->inbox().take(m_inputLen);
    m_selectionAnswered = taken.answered;
    if (taken.notify)
        QMetaObject::invokeMethod(this, &ThreadedSerialPort::tellArrival, Qt::QueuedConnection);
    return taken.bytes;
}

void ThreadedSerialPort::tellArrival()
{
    if (!m_open)
        return;
    const qsizetype waiting = m_session->inbox().notified();
    // A threshold of 0 turns the notification off. With 1, three waiting bytes emit dataReceived.
    if (m_rThreshold > 0 && waiting >= m_rThreshold)
        emit dataReceived();
}

void ThreadedSerialPort::watchSelections(const QByteArray &buffered, bool answering)
{
    // Kept even while closed, so the next opening can arm the inbox with them.
    m_buffered = buffered;
    m_answering = answering;
    // A selection among the bytes waiting is answered on the reader's thread, ahead of
    // anything handed to it later.
    if (m_open && m_session->inbox().arm(buffered, answering))
        m_session->post([](LineReader &reader) { reader.answerSelection(); });
}

bool ThreadedSerialPort::output(const QByteArray &bytes)
{
    if (!m_open)
        return fail(PortNotOpen, notOpen());
    // The write is skipped on a line that has already failed, and the failure is read again
    // afterwards, because the write itself can fail the line.
    const auto failure = ask<std::optional<QString>>([bytes](LineReader &reader) {
        if (!reader.failure())
            reader.end().write(bytes);
        return reader.failure();
    });
    if (!failure)
        return false;
    if (*failure) {
        giveUp(**failure);
        return false;
    }
    return true;
}

int ThreadedSerialPort::outBufferCount() const
{
    if (!m_open)
        return 0;
    // This is a const method, so it calls the session directly; a timeout yields 0 without giving
    // the port up.
    const auto pending = m_session->call<qint64>(
        [](LineReader &reader) { return reader.failure() ? 0 : reader.end().pendingOutput(); },
        kCallBound);
    return static_cast<int>(pending.value_or(0));
}

bool ThreadedSerialPort::setInputLen(int length)
{
    if (length < 0)
        return fail(InvalidPropertyValue, outOfRange("InputLen", length));
    m_inputLen = length;
    return true;
}

bool ThreadedSerialPort::setRThreshold(int count)
{
    if (count < 0)
        return fail(InvalidPropertyValue, outOfRange("RThreshold", count));
    m_rThreshold = count;
    return true;
}

bool ThreadedSerialPort::setSThreshold(int count)
{
    if (count < 0)
        return fail(InvalidPropertyValue, outOfRange("SThreshold", count));
    m_sThreshold = count;
    return true;
}

bool ThreadedSerialPort::setParityReplace(const QString &character)
{
    // Only the first character is kept; an empty string stays empty.
    m_parityReplace = character.left(1);
    return true;
}

bool ThreadedSerialPort::setDtrEnable(bool enable)
{
    // While open, the line is changed first and the value is stored only if that succeeds. While
    // closed, the value is stored and the next opening applies it.
    if (m_open) {
        const auto refused = ask<std::optional<QString>>([enable](LineReader &reader) {
            QString error;
            return refusal(reader.end().setDtr(enable, &error), error);
        });
        if (!refused)
            return false;
        if (*refused)
            return fail(
                SettingFailed, QStringLiteral("DTR kann nicht gesetzt werden: %1").arg(**refused));
    }
    m_dtrEnable = enable;
    return true;
}

// The pointer to member chooses which of the three lines is returned, so cdHolding, ctsHolding and
// dsrHolding share one read of all the lines.
std::optional<bool> ThreadedSerialPort::holding(bool LineEnd::ModemLines::*line)
{
    if (!m_open) {
        fail(PortNotOpen, notOpen());
        return std::nullopt;
    }
    const auto read = ask<ReadLines>([](LineReader &reader) {
        ReadLines result;
        result.lines = reader.end().modemLines(&result.error);
        return result;
    });
    if (!read)
        return std::nullopt;
    // The read was answered but the end could not get the lines; its error text goes into the
    // message.
    if (!read->lines) {
        fail(SettingFailed,
            QStringLiteral("Die Leitungen können nicht gelesen werden: %1").arg(read->error));
        return std::nullopt;
    }
    return (*read->lines).*line;
}

std::optional<bool> ThreadedSerialPort::cdHolding()
{
    return holding(&LineEnd::ModemLines::cd);
}

std::optional<bool> ThreadedSerialPort::ctsHolding()
{
    return holding(&LineEnd::ModemLines::cts);
}

std::optional<bool> ThreadedSerialPort::dsrHolding()
{
    return holding(&LineEnd::ModemLines::dsr);
}
