#pragma once

// What the end-to-end dial-out tests share: the messages the program sends, its call-memory
// and protocol files read back, and a fixture that installs and starts the program with a CAPI
// controller simulator, sends call records and watches the simulator's log.

#include "e2e/ProgramRig.h"

#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace e2e {

// Call records for the profile of ProgramRig: "12  0123 Bad 4711" is a call to room 12 (the
// room field "0123" keeps as many digits as the largest room number 499 has: 012).
inline const QByteArray kRoom12 = "12  0123 Bad 4711";
inline const QByteArray kRoom34 = "12   034 Flur 0815";

inline QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// CONNECT_REQ for a dial attempt: controller 1, CIP 1 (speech), the called number with type
// and plan unknown, the own MSN as an ISDN number with presentation allowed, B1 1, B2 1, B3 0,
// everything else empty.
inline QByteArray connectReq(
    quint16 applId, quint16 messageNumber, const QByteArray &called, const QByteArray &msn)
{
    const auto n = static_cast<char>(called.size() + 1);
    const auto m = static_cast<char>(msn.size() + 2);
    return le16(static_cast<quint16>(35 + called.size() + msn.size())) + le16(applId)
           + QByteArray::fromHex("0280") + le16(messageNumber)
           + QByteArray::fromHex("01000000" // controller
                                 "0100") // CIP value
           + n + '\x80' + called + m + QByteArray::fromHex("0180") + msn
           + QByteArray::fromHex("0000" // subaddresses
                                 "09010001000000000000" // B protocol
                                 "00000000"); // BC, LLC, HLC, additional info
}

// The ten lines of a call-memory file holding the given rooms and counters in slots 0, 1, ...
inline QStringList callMemory(const QList<std::pair<QString, int>> &rooms)
{
    QStringList lines(10, QStringLiteral("\"\",0"));
    for (qsizetype i = 0; i < rooms.size() && i < lines.size(); ++i)
        lines[i] = QStringLiteral("\"%1\",%2").arg(rooms[i].first).arg(rooms[i].second);
    return lines;
}

// The lines of a call-memory file without the identity that ends each occupied row, so that
// they compare with callMemory(); nothing when a call row lacks its identity.
inline QStringList withoutIdentities(const QStringList &lines)
{
    static const QRegularExpression callRow(QStringLiteral(R"re(^("[^"]+",\d+),\d+$)re"));
    QStringList rows;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("\"\",")))
            rows << line;
        else if (const auto match = callRow.match(line); match.hasMatch())
            rows << match.captured(1);
        else
            return {};
    }
    return rows;
}

// Line 1 with MSN 21, no dial prefix, no fault report.
inline Installation lineOne()
{
    Installation installation;
    installation.MSN1 = 21;
    installation.Watchdog_Minuten = 999;
    return installation;
}

inline QStringList memoryWithFirstSlot(const QString &room, int counter)
{
    return callMemory({{room, counter}});
}

// The content of a text file of these lines, each ended by CR LF.
inline QByteArray fileOf(const QStringList &lines)
{
    QByteArray content;
    for (const QString &line : lines)
        content += line.toLatin1() + "\r\n";
    return content;
}

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The dial-out outcome lines of protocol lines ("date time room outcome code"), each as
// "room|outcome|code"; the room is empty when the program wrote none.
inline QStringList outcomesOf(const QStringList &protocolLines)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\S+\\s+\\S+\\s+(.*?)\\s*(keine Wahlverbindung|Ruf 30 x wiederholt|"
                       "Ruf wurde angenommen \\(Speicher [12]\\))\\s+(-?\\d+)\\s*$"));
    QStringList outcomes;
    for (const QString &line : protocolLines) {
        if (const auto match = pattern.match(line); match.hasMatch())
            outcomes << match.captured(1) + u'|' + match.captured(2) + u'|' + match.captured(3);
    }
    return outcomes;
}

// Whether the protocol file holds the outcome line for a call's end.
inline bool protocolHolds(
    const QString &file, const QString &room, const QString &outcome, int code)
{
    return outcomesOf(linesOf(file)).contains(room + u'|' + outcome + u'|' + QString::number(code));
}

// Runs one installation per test function: call init() and cleanup() from the test's slots of
// those names, and return from a test as soon as QTest::currentTestFailed() after a step.
// What a dial-out test starts with beyond the installation and the call scripts.
struct DialOutStart
{
    std::optional<QByteArray> lineTwoDialler = {}; // l2_sim.conf for the stand-in l2
    int speedUp = 1; // the program's clocks this many times faster
    QStringList simulatorOptions = {}; // for the CAPI controller simulator
};

class DialOutFixture
{
public:
    // ApplIDs come from a block of 8 that this process takes from [first, first + 8 * blocks):
    // libcapi20 keeps its ApplID table in memory shared by all processes of the machine, so
    // concurrent runs must not share one. The block is reused by every test function of the
    // run, which kills its program before the next one starts.
    DialOutFixture(int firstApplId, int blocks)
        : m_firstApplId(static_cast<quint16>(
            firstApplId + QCoreApplication::applicationPid() % blocks * kApplIdsPerRun))
    {
    }

    void init() { m_rig = std::make_unique<ProgramRig>(QStringLiteral(TELVARIN_PROGRAM)); }

    void cleanup()
    {
        if (QTest::currentTestFailed() && m_rig) {
            qWarning().noquote() << "program output:" << m_rig->programOutput();
            QByteArrayList log;
            for (const auto &line : m_rig->capi().lines())
                log << line.text;
            qWarning().noquote() << "CAPI simulator:\n" + QString::fromLatin1(log.join('\n'));
            qWarning().noquote() << "protocol:\n" + m_rig->protocolLines().join(u'\n');
        }
        m_rig.reset(); // kills the program, the simulator and the line pair if still running
    }

    // Installs the program with a CAPI simulator running the call scripts and what `start`
    // asks for; then starts it.
    void start(
        const Installation &installation, const QStringList &calls, const DialOutStart &start = {})
    {
        QString failure = m_rig->install(installation);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (start.lineTwoDialler) {
            failure = m_rig->installLineTwoDialler(
                QStringLiteral(TELVARIN_L2_SIM), *start.lineTwoDialler);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        failure = m_rig->startCapiSimulator(
            QStringLiteral(TELVARIN_CAPI_SIM), m_firstApplId, calls, start.simulatorOptions);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        m_rig->setClockSpeedUp(start.speedUp);
        startProgram();
    }

    // Starts the program in its installation and waits for its CAPI registration; the ApplID
    // the simulator gave goes to m_applId. After a killed program the serial port's lock file
    // may be taken for live until Qt deems it stale (30 s); the program tries the port again
    // after 1 to 30 s, so the wait covers both.
    void startProgram(int portWaitMs = kWaitMs)
    {
        auto &capi = m_rig->capi();
        const qsizetype from = capi.lines().size();
        const QString failure = m_rig->startProgram();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QTRY_VERIFY2_WITH_TIMEOUT(m_rig->ready(), qPrintable(m_rig->programOutput()), portWaitMs);
        const qsizetype registration = capi.waitForLine("register ", {}, from);
        QVERIFY2(registration >= 0, "the program did not register with CAPI");
        m_applId = static_cast<quint16>(
            CapiSimulator::field(capi.lines()[registration].text, "applid").toUInt());
    }

    // One record through the nurse-call sender, up to the second ACK.
    void send(const QByteArray &record) { send(QByteArrayList {record}); }
    // Records one after the other through one run of the nurse-call sender, each up to its
    // second ACK.
    void send(const QByteArrayList &records)
    {
        // After a record the program closes its port and opens it again; a selection sent in
        // between is lost, so the sender repeats it.
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->holdsLine(), kWaitMs);
        QStringList arguments {QStringLiteral("--device"), m_rig->callSystemEnd(),
            QStringLiteral("--ack-timeout-ms"), QStringLiteral("2000"), QStringLiteral("--retries"),
            QStringLiteral("10"), QStringLiteral("--second-ack-ms"), QString::number(kWaitMs)};
        for (const QByteArray &record : records)
            arguments << QStringLiteral("--record") << QString::fromLatin1(record);
        QProcess sender;
        sender.start(QStringLiteral(TELVARIN_SIM_SENDER), arguments);
        const bool finished =
            sender.waitForFinished(kWaitMs * 2 * static_cast<int>(records.size()));
        if (!finished) {
            sender.kill();
            sender.waitForFinished();
        }
        const QByteArray output = sender.readAllStandardOutput();
        QVERIFY2(finished && sender.exitStatus() == QProcess::NormalExit && sender.exitCode() == 0,
            output + sender.readAllStandardError());
        for (qsizetype i = 1; i <= records.size(); ++i)
            QVERIFY2(output.contains("second-ack record=" + QByteArray::number(i) + '\n'), output);
    }

    // The next CONNECT_REQ at the simulator from line `from` on; its index, -1 if none came.
    qsizetype nextConnectReq(qsizetype from)
    {
        return m_rig->capi().waitForLine("recv CONNECT_REQ ", {}, from);
    }

    QString memory1File() const { return m_rig->programDir() + QStringLiteral("/last_Calls.txt"); }

protected:
    static constexpr int kApplIdsPerRun = 8;

    std::unique_ptr<ProgramRig> m_rig;
    quint16 m_firstApplId;
    quint16 m_applId = 0;
};

} // namespace e2e
