#pragma once

// The outside world of the ledger simulation: where its choices come from, a CAPI controller
// with the network behind it, and the external line-2 dialler. Each model only ever answers
// what the core asks; the simulation decides what the network and the handsets do.

#include "intake/CallMemory.h"
#include "platform/CapiLibrary.h"
#include "platform/ProgramStarter.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sim {

// Where every choice of a run comes from: a seeded generator in the suite, the fuzzer's bytes
// in the fuzz target. pick(n) is in [0, n).
class Choices
{
public:
    virtual ~Choices() = default;
    virtual unsigned pick(unsigned n) = 0;
    // No more choices: the run ends after the current step.
    virtual bool exhausted() const = 0;

    bool chance(unsigned percent) { return pick(100) < percent; }
};

// splitmix64: small, fast, and the same sequence on every machine.
class SeededChoices final : public Choices
{
public:
    explicit SeededChoices(std::uint64_t seed)
        : m_state(seed)
    {
    }
    unsigned pick(unsigned n) override { return n == 0 ? 0 : unsigned(next() % n); }
    bool exhausted() const override { return false; }

private:
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t m_state;
};

// The fuzzer's input, two bytes a choice; 0 once it is used up.
class ByteChoices final : public Choices
{
public:
    ByteChoices(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    unsigned pick(unsigned n) override
    {
        if (n == 0 || m_at >= m_size)
            return 0;
        unsigned value = m_data[m_at++];
        if (m_at < m_size)
            value = value << 8 | m_data[m_at++];
        return value % n;
    }
    bool exhausted() const override { return m_at >= m_size; }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// A CAPI controller on an ISDN line, as libcapi20 shows it: CONNECT_REQ answered by
// CONNECT_CONF (accepted with a PLCI, refused with an Info, or not at all), the far end's
// CONNECT_ACTIVE_IND and DISCONNECT_IND when the simulation says so, DISCONNECT_CONF and
// DISCONNECT_IND for our own DISCONNECT_REQ, and a controller that goes and comes back.
class ControllerModel final : public CapiLibrary
{
public:
    static constexpr unsigned kGone = 0x1108;
    static constexpr unsigned kNotReachable = 0x1009;
    static constexpr unsigned kQueueEmpty = 0x1104;
    static constexpr quint16 kNormalClearing = 0x3490;
    static constexpr quint16 kUserBusy = 0x3491;
    static constexpr quint16 kNoAnswer = 0x3493;

    enum class Confirm { Accept, Refuse, Silent };

    struct Connection
    {
        qint32 plci = 0;
        QString called;
        CallId call = 0; // the call the core said it dialled
        bool active = false; // CONNECT_ACTIVE_IND queued
        bool hungUp = false; // our DISCONNECT_REQ came
        bool cleared = false; // a DISCONNECT_IND is queued
    };

    struct Hooks
    {
        // The core tries to put a CONNECT_REQ for the number, whether it arrives or not.
        std::function<void(const QString &called)> attempted;
        // A CONNECT_REQ arrived: what the controller does with it.
        std::function<Confirm()> connectRequested;
        // A CONNECT_ACTIVE_IND of a connection the core has not hung up is fetched.
        std::function<void(const Connection &)> answerSeen;
    };

    Hooks hooks;
    QStringList missing; // not empty: no controller configured at all
    bool present = true; // the controller is reachable
    bool silent = false; // it takes messages and never answers
    int pendingRegistrations = 0; // registrations that find it still connecting

    QStringList missingConfiguration() const override { return missing; }
    unsigned capi20_register(unsigned, unsigned, unsigned, unsigned &applId) override
    {
        applId = 0;
        if (!present)
            return kNotReachable;
        if (pendingRegistrations > 0) {
            --pendingRegistrations;
            return kRegistrationPending;
        }
        applId = m_applId = ++m_nextApplId;
        return 0;
    }
    // A registration given up stays given up: the controller answers the next one afresh.
    void abandonRegistration() override { }
    unsigned capi20_put_message(unsigned applId, const QByteArray &message) override
    {
        if (message.size() < 8)
            return 0;
        const auto command = quint8(message.at(4));
        const auto subcommand = quint8(message.at(5));
        if (command == 0x02 && subcommand == 0x80)
            hooks.attempted(calledNumber(message));
        if (!present || applId == 0 || applId != m_applId)
            return kGone;
        if (command == 0x02 && subcommand == 0x80)
            connectReq(message);
        else if (command == 0x04 && subcommand == 0x80 && message.size() >= 12)
            disconnectReq(qFromLittleEndian<qint32>(message.constData() + 8));
        return 0;
    }
    unsigned capi20_get_message(unsigned applId, QByteArray &message) override
    {
        if (!present || applId == 0 || applId != m_applId)
            return kGone;
        if (m_queue.empty())
            return kQueueEmpty;
        message = m_queue.front();
        m_queue.pop_front();
        if (quint8(message.at(4)) == 0x03 && quint8(message.at(5)) == 0x82) {
            const auto plci = qFromLittleEndian<qint32>(message.constData() + 8);
            const auto it = m_connections.find(plci);
            if (it != m_connections.end() && !it->second.hungUp && hooks.answerSeen)
                hooks.answerSeen(it->second);
        }
        return 0;
    }
    unsigned capi20_release(unsigned applId) override
    {
        if (applId != m_applId || applId == 0)
            return 0x1101;
        forget();
        return 0;
    }

    // The core's dial attempt under way, looked up when a CONNECT_REQ is put.
    std::function<CallId()> currentCall;

    // Connections the far end can still answer or clear.
    std::vector<qint32> liveConnections() const
    {
        std::vector<qint32> live;
        for (const auto &[plci, connection] : m_connections)
            if (!connection.hungUp && !connection.cleared)
                live.push_back(plci);
        return live;
    }
    // Connections we hung up, for late indications.
    std::vector<qint32> endedConnections() const
    {
        std::vector<qint32> ended;
        for (const auto &[plci, connection] : m_connections)
            if (connection.hungUp || connection.cleared)
                ended.push_back(plci);
        return ended;
    }
    const Connection &connection(qint32 plci) const { return m_connections.at(plci); }

    // A handset takes the call.
    void answer(qint32 plci)
    {
        Connection &c = m_connections.at(plci);
        c.active = true;
        m_queue.push_back(message(0x03, 0x82, ++m_indications, plci, {}));
    }
    // The network clears the call with this Reason.
    void clear(qint32 plci, quint16 reason)
    {
        m_connections.at(plci).cleared = true;
        m_queue.push_back(message(0x04, 0x82, ++m_indications, plci, reason));
    }
    // An indication for a connection that has ended arrives late.
    void lateIndication(qint32 plci, bool active)
    {
        m_queue.push_back(active ? message(0x03, 0x82, ++m_indications, plci, {})
                                 : message(0x04, 0x82, ++m_indications, plci, kNormalClearing));
    }
    // The controller goes: every connection with it.
    void lose()
    {
        present = false;
        forget();
    }

private:
    static QByteArray message(
        quint8 command, quint8 subcommand, quint16 number, qint32 plci, std::optional<quint16> word)
    {
        QByteArray bytes(word ? 14 : 12, '\0');
        qToLittleEndian<quint16>(quint16(bytes.size()), bytes.data());
        bytes[4] = char(command);
        bytes[5] = char(subcommand);
        qToLittleEndian(number, bytes.data() + 6);
        qToLittleEndian(plci, bytes.data() + 8);
        if (word)
            qToLittleEndian(*word, bytes.data() + 12);
        return bytes;
    }
    QByteArray stamped(QByteArray bytes) const
    {
        qToLittleEndian<quint16>(quint16(m_applId), bytes.data() + 2);
        return bytes;
    }

    void connectReq(const QByteArray &request)
    {
        const auto number = qFromLittleEndian<quint16>(request.constData() + 6);
        const QString called = calledNumber(request);
        const Confirm chosen = hooks.connectRequested();
        const Confirm confirm = silent ? Confirm::Silent : chosen;
        if (confirm == Confirm::Silent)
            return;
        if (confirm == Confirm::Refuse) {
            m_queue.push_back(stamped(message(0x02, 0x81, number, 0, 0x2002)));
            return;
        }
        const qint32 plci = qint32(1 | ++m_calls << 8);
        m_connections[plci] = Connection {plci, called, currentCall ? currentCall() : 0};
        m_queue.push_back(stamped(message(0x02, 0x81, number, plci, 0)));
    }
    static QString calledNumber(const QByteArray &request)
    {
        if (request.size() <= 15)
            return {};
        const int length = quint8(request.at(14));
        return QString::fromLatin1(request.mid(16, length - 1));
    }
    void disconnectReq(qint32 plci)
    {
        m_queue.push_back(stamped(message(0x04, 0x81, 0, plci, 0)));
        const auto it = m_connections.find(plci);
        if (it == m_connections.end() || it->second.hungUp)
            return;
        it->second.hungUp = true;
        if (!it->second.cleared) {
            it->second.cleared = true;
            m_queue.push_back(message(0x04, 0x82, ++m_indications, plci, kNormalClearing));
        }
    }
    void forget()
    {
        m_applId = 0;
        m_queue.clear();
        m_connections.clear();
    }

    unsigned m_applId = 0;
    unsigned m_nextApplId = 0;
    quint32 m_calls = 0;
    quint16 m_indications = 0;
    std::deque<QByteArray> m_queue;
    std::map<qint32, Connection> m_connections;
};

// The external line-2 dialler: each run follows a script the simulation chose when the core
// started it. A run writes disconnect.dat only while it runs: a killed program writes nothing.
class DiallerModel final : public ProgramStarter
{
public:
    enum class Script {
        Taken, // "Normal call clearing" and its call, after a while
        NotTaken, // another end reason and its call
        TakenOneLine, // a dialler of another make: the reason alone
        Unfinished, // the reason without its line end, never completed
        Garbled, // bytes that are no marker
        OtherCall, // "Normal call clearing" naming another call
        Silent, // ends without any marker
        Hangs, // never ends until it is killed
    };
    struct Run
    {
        CallId call = 0;
        Script script = Script::Silent;
        int ticksLeft = 0; // until it writes and ends
        bool running = true;
        bool terminated = false;
        CallId other = 0; // for OtherCall
    };
    struct Hooks
    {
        // A run starts for the call to the number: its script.
        std::function<Run(CallId call, const QString &number)> started;
        // A run wrote a marker that ends its own call as taken, before it was hung up.
        std::function<void(CallId call, bool complete)> takenWritten;
    };

    explicit DiallerModel(QString directory)
        : m_directory(std::move(directory))
    {
    }

    Hooks hooks;
    bool fails = false; // the next start fails: the program is not there

    std::unique_ptr<ProgramRun> start(
        const QString &, const QStringList &arguments, const QString &) override
    {
        // -<MSN2> -<number> -<ring time> -id<call>
        CallId call = 0;
        for (const QString &argument : arguments)
            if (argument.startsWith(QStringLiteral("-id")))
                call = argument.mid(3).toULongLong();
        const QString number = arguments.size() > 1 ? arguments.at(1).mid(1) : QString();
        auto run = std::make_shared<Run>(hooks.started(call, number));
        if (std::exchange(fails, false))
            return nullptr;
        run->call = call;
        m_runs.push_back(run);
        return std::make_unique<Handle>(run);
    }

    // Time passes for the runs: those that are due write their marker and end.
    void tick()
    {
        for (const std::shared_ptr<Run> &run : m_runs) {
            if (!run->running || run->script == Script::Hangs || --run->ticksLeft > 0)
                continue;
            write(*run);
            run->running = false;
        }
        std::erase_if(m_runs, [](const auto &run) { return !run->running; });
    }
    // The program is killed: its runs go with it.
    void killAll()
    {
        for (const std::shared_ptr<Run> &run : m_runs)
            run->running = false;
        m_runs.clear();
    }

private:
    class Handle final : public ProgramRun
    {
    public:
        explicit Handle(std::shared_ptr<Run> run)
            : m_run(std::move(run))
        {
        }
        ~Handle() override { m_run->running = false; }
        bool running() const override { return m_run->running; }
        void terminate() override { m_run->terminated = true; }
        void kill() override { m_run->running = false; }

    private:
        std::shared_ptr<Run> m_run;
    };

    void write(const Run &run)
    {
        QByteArray content;
        bool taken = false;
        bool complete = true;
        const QByteArray id = QByteArray::number(run.call);
        switch (run.script) {
        case Script::Taken:
            content = "\"Normal call clearing\"\r\n" + id + "\r\n";
            taken = true;
            break;
        case Script::NotTaken: content = "\"User busy\"\r\n" + id + "\r\n"; break;
        case Script::TakenOneLine:
            content = "\"Normal call clearing\"\r\n";
            taken = true;
            break;
        case Script::Unfinished:
            content = "\"Normal call clearing\"";
            taken = true;
            complete = false;
            break;
        case Script::Garbled: content = "\"Normal call cl\x01\xff" + id.left(3); break;
        case Script::OtherCall:
            content = "\"Normal call clearing\"\r\n" + QByteArray::number(run.other) + "\r\n";
            break;
        case Script::Silent:
        case Script::Hangs: return;
        }
        QFile file(m_directory + QStringLiteral("/disconnect.dat"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write(content);
        file.close();
        if (taken && !run.terminated && hooks.takenWritten)
            hooks.takenWritten(run.call, complete);
    }

    QString m_directory;
    std::vector<std::shared_ptr<Run>> m_runs;
};

} // namespace sim
