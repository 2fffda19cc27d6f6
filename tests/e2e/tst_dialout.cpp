#include "e2e/ProgramRig.h"
#include "support/SippFarEnd.h"
#include "support/TestMain.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <optional>

// Dial-out through the whole program: call records on the pseudo-terminal line, line 1 through
// the real libcapi20 to the CAPI controller simulator, line 2 through the stand-in dialler l2
// in the program directory, and what the program leaves in its protocol and call-memory files.

using namespace e2e;

namespace {

// "12  0123 Bad 4711" is a call to room 12 (the room field "0123" keeps as many digits as
// the largest room number 499 has: 012).
const QByteArray kRoom12 = "12  0123 Bad 4711";
const QByteArray kRoom34 = "12   034 Flur 0815";

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// CONNECT_REQ for a dial attempt: controller 1, CIP 1 (speech), the called number with type
// and plan unknown, the own MSN as an ISDN number with presentation allowed, B1 1, B2 1, B3 0,
// everything else empty.
QByteArray connectReq(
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

// Ten lines of a call-memory file, all slots free but slot 0.
QStringList memoryWithFirstSlot(const QString &room, int counter)
{
    QStringList lines(10, QStringLiteral("\"\",0"));
    lines[0] = QStringLiteral("\"%1\",%2").arg(room).arg(counter);
    return lines;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A protocol line "date time room outcome number" for a call's end.
bool protocolHolds(const QString &file, const QString &room, const QString &outcome, int number)
{
    const QRegularExpression pattern(QStringLiteral("\\s%1\\s+%2\\s+%3\\s*$")
                                         .arg(room, QRegularExpression::escape(outcome))
                                         .arg(number));
    const QStringList lines = linesOf(file);
    return std::any_of(lines.cbegin(), lines.cend(),
        [&](const QString &line) { return pattern.match(line).hasMatch(); });
}

} // namespace

class TestDialOut : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void callIsDialledAndTaken_data();
    void callIsDialledAndTaken();
    void waitingCallIsDialledAgainAfterAKill();
    void callGoesToLineTwoWhileLineOneIsBusy();
    void droppedControllerIsRegisteredAgain();
    void lineTwoRingsOverSip();

private:
    // Installs the program with a CAPI simulator running the call scripts and, given its
    // settings, the stand-in l2; then starts it.
    void start(const Installation &installation, const QStringList &calls,
        const std::optional<QByteArray> &lineTwoDialler = std::nullopt);
    // Starts the program in its installation and waits for its CAPI registration; the
    // ApplID the simulator gave goes to m_applId.
    void startProgram();
    // One record through the nurse-call sender, up to the second ACK.
    void send(const QByteArray &record);
    // The next CONNECT_REQ at the simulator after line `from`; its index, -1 if none came.
    qsizetype nextConnectReq(qsizetype from);

    std::unique_ptr<ProgramRig> m_rig;
    quint16 m_nextApplId = 0;
    quint16 m_applId = 0;
};

void TestDialOut::init()
{
    // libcapi20 keeps its ApplID table in memory shared by all processes: every simulator of
    // this run hands out its own ApplIDs, 16 per run from 100 to 899, apart from other runs.
    if (m_nextApplId == 0)
        m_nextApplId = static_cast<quint16>(100 + QCoreApplication::applicationPid() % 50 * 16);
    m_rig = std::make_unique<ProgramRig>(QStringLiteral(TELVARIN_PROGRAM));
}

void TestDialOut::cleanup()
{
    if (QTest::currentTestFailed() && m_rig) {
        qWarning().noquote() << "program output:" << m_rig->programOutput();
        QByteArrayList log;
        for (const auto &line : m_rig->capi().lines())
            log << line.text;
        qWarning().noquote() << "CAPI simulator:\n" + QString::fromLatin1(log.join('\n'));
    }
    m_rig.reset(); // kills the program, the simulator and the line pair if still running
}

void TestDialOut::start(const Installation &installation, const QStringList &calls,
    const std::optional<QByteArray> &lineTwoDialler)
{
    QString failure = m_rig->install(installation);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    if (lineTwoDialler) {
        failure = m_rig->installLineTwoDialler(QStringLiteral(TELVARIN_L2_SIM), *lineTwoDialler);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    failure = m_rig->startCapiSimulator(QStringLiteral(TELVARIN_CAPI_SIM), m_nextApplId, calls);
    m_nextApplId = static_cast<quint16>(m_nextApplId + 2); // one restart each
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    startProgram();
}

void TestDialOut::startProgram()
{
    auto &capi = m_rig->capi();
    const qsizetype from = capi.lines().size();
    const QString failure = m_rig->startProgram();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QTRY_VERIFY2_WITH_TIMEOUT(m_rig->ready(), qPrintable(m_rig->programOutput()), kWaitMs);
    const qsizetype registration = capi.waitForLine("register ", {}, from);
    QVERIFY2(registration >= 0, "the program did not register with CAPI");
    m_applId = static_cast<quint16>(
        CapiSimulator::field(capi.lines()[registration].text, "applid").toUInt());
}

void TestDialOut::send(const QByteArray &record)
{
    // After a record the program closes its port and opens it again; a selection sent in
    // between is lost, so the sender repeats it.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->holdsLine(), kWaitMs);
    QProcess sender;
    sender.start(QStringLiteral(TELVARIN_SIM_SENDER),
        {QStringLiteral("--device"), m_rig->callSystemEnd(), QStringLiteral("--ack-timeout-ms"),
            QStringLiteral("2000"), QStringLiteral("--retries"), QStringLiteral("10"),
            QStringLiteral("--second-ack-ms"), QString::number(kWaitMs), QStringLiteral("--record"),
            QString::fromLatin1(record)});
    const bool finished = sender.waitForFinished(kWaitMs * 2);
    if (!finished) {
        sender.kill();
        sender.waitForFinished();
    }
    QVERIFY2(finished && sender.exitStatus() == QProcess::NormalExit && sender.exitCode() == 0,
        sender.readAllStandardOutput() + sender.readAllStandardError());
}

qsizetype TestDialOut::nextConnectReq(qsizetype from)
{
    return m_rig->capi().waitForLine("recv CONNECT_REQ ", {}, from);
}

// A new call on an idle line 1 is dialled at once: the CONNECT_REQ carries the room behind
// the dial prefix, reduced to what can be dialled, and the MSN. The handset answers and hangs
// up (Reason 0x3490): the program answers the indications, hangs up itself before it
// confirms the end, records the call as taken and frees its slot.
void TestDialOut::callIsDialledAndTaken_data()
{
    QTest::addColumn<QByteArray>("prefix");
    QTest::addColumn<qint16>("msn");
    QTest::addColumn<QByteArray>("called");
    QTest::addColumn<QByteArray>("calling");

    QTest::newRow("no prefix, MSN 21")
        << QByteArray() << qint16(21) << QByteArray("12") << QByteArray("21");
    QTest::newRow("prefix 0, MSN 0")
        << QByteArray("0") << qint16(0) << QByteArray("012") << QByteArray("0");
    QTest::newRow("international prefix, largest MSN")
        << QByteArray(" +49 (30) 77-") << qint16(32767) << QByteArray("0049307712")
        << QByteArray("32767");
}

void TestDialOut::callIsDialledAndTaken()
{
    QFETCH(QByteArray, prefix);
    QFETCH(qint16, msn);
    QFETCH(QByteArray, called);
    QFETCH(QByteArray, calling);

    Installation installation;
    installation.Wahl_Zusatz = prefix;
    installation.MSN1 = msn;
    installation.Watchdog_Minuten = 999; // no watchdog line, no fault report
    start(installation, {QStringLiteral("conf=0,active,disconnect=0x3490@500")});
    if (QTest::currentTestFailed())
        return;

    send(kRoom12);
    if (QTest::currentTestFailed())
        return;
    auto &capi = m_rig->capi();
    const qsizetype request = nextConnectReq(0);
    QVERIFY2(request >= 0, "no CONNECT_REQ");
    QCOMPARE(CapiSimulator::message(capi.lines()[request].text).toHex(),
        connectReq(m_applId, 1, called, calling).toHex());

    QVERIFY2(capi.waitForLine("recv DISCONNECT_RESP ", {}, request) >= 0, "no DISCONNECT_RESP");
    // What the program sent for this call, in order; PLCI 0x101 from the CONNECT_CONF, the
    // indications numbered 1 (CONNECT_ACTIVE_IND) and 2 (DISCONNECT_IND).
    QByteArrayList received;
    for (const auto &line : capi.lines()) {
        if (line.text.startsWith("recv "))
            received << CapiSimulator::message(line.text).toHex();
    }
    const QByteArray applId = le16(m_applId).toHex();
    QCOMPARE(received, QByteArrayList({connectReq(m_applId, 1, called, calling).toHex(),
                           "0c00" + applId + "0383010001010000", // CONNECT_ACTIVE_RESP
                           "0d00" + applId + "048000000101000000", // DISCONNECT_REQ
                           "0c00" + applId + "0483020001010000"})); // DISCONNECT_RESP

    QTRY_VERIFY_WITH_TIMEOUT(protocolHolds(m_rig->protocolFile(), QStringLiteral("12"),
                                 QStringLiteral("Ruf wurde angenommen (Speicher 1)"), 1),
        kWaitMs);
    const QString memory = m_rig->programDir() + QStringLiteral("/last_Calls.txt");
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(memory), kWaitMs);
}

// A call that nobody answers stays in call memory 1 on disk from its first attempt on; the
// program killed while it rings dials it again as soon as it is back.
void TestDialOut::waitingCallIsDialledAgainAfterAKill()
{
    Installation installation;
    installation.MSN1 = 21;
    installation.Watchdog_Minuten = 999;
    start(installation, {QStringLiteral("conf=0,disconnect=none")});
    if (QTest::currentTestFailed())
        return;

    send(kRoom12);
    if (QTest::currentTestFailed())
        return;
    auto &capi = m_rig->capi();
    const qsizetype first = nextConnectReq(0);
    QVERIFY2(first >= 0, "no CONNECT_REQ");
    QCOMPARE(CapiSimulator::message(capi.lines()[first].text).toHex(),
        connectReq(m_applId, 1, "12", "21").toHex());
    const QString memory = m_rig->programDir() + QStringLiteral("/last_Calls.txt");
    QTRY_COMPARE_WITH_TIMEOUT(
        linesOf(memory), memoryWithFirstSlot(QStringLiteral("12"), 0), kWaitMs);

    m_rig->program().kill();
    QVERIFY(m_rig->program().waitForFinished(kWaitMs));
    startProgram();
    if (QTest::currentTestFailed())
        return;

    const qsizetype second = nextConnectReq(first + 1);
    QVERIFY2(second >= 0, "the restored call was not dialled");
    QCOMPARE(CapiSimulator::message(capi.lines()[second].text).toHex(),
        connectReq(m_applId, 1, "12", "21").toHex());
    QCOMPARE(linesOf(memory), memoryWithFirstSlot(QStringLiteral("12"), 0));
}

// With an own number for line 2, a call that comes while line 1 rings goes to call memory 2:
// l2 is started in the program directory with the MSN, the dial prefix and the room, and
// -45; its "Normal call clearing" ends the call as taken.
void TestDialOut::callGoesToLineTwoWhileLineOneIsBusy()
{
    Installation installation;
    installation.Wahl_Zusatz = "0";
    installation.MSN1 = 21;
    installation.MSN2 = 22;
    installation.Watchdog_Minuten = 999;
    start(installation, {QStringLiteral("conf=0,disconnect=none")},
        "delay_ms=200\nreason=Normal call clearing\n");
    if (QTest::currentTestFailed())
        return;

    send(kRoom12);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(nextConnectReq(0) >= 0, "no CONNECT_REQ");
    send(kRoom34);
    if (QTest::currentTestFailed())
        return;

    const QString dir = m_rig->programDir();
    QTRY_COMPARE_WITH_TIMEOUT(
        contentOf(dir + QStringLiteral("/l2_calls.log")), QByteArray("-22 -034 -45\n"), kWaitMs);
    QCOMPARE(linesOf(dir + QStringLiteral("/L2_ok.dat")), QStringList {QStringLiteral("\"!\"")});
    QTRY_VERIFY_WITH_TIMEOUT(protocolHolds(m_rig->protocolFile(), QStringLiteral("34"),
                                 QStringLiteral("Ruf wurde angenommen (Speicher 2)"), 1),
        kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir + QStringLiteral("/last_Calls2.txt")), kWaitMs);
    // Line 1 still rings for room 12 alone.
    QCOMPARE(linesOf(dir + QStringLiteral("/last_Calls.txt")),
        memoryWithFirstSlot(QStringLiteral("12"), 0));
}

// The controller closes the connection while a call rings: the program notices it, registers
// again (5 ticks later) and dials the call afresh (message number 2) on the new registration,
// where it is taken.
void TestDialOut::droppedControllerIsRegisteredAgain()
{
    Installation installation;
    installation.MSN1 = 21;
    installation.Watchdog_Minuten = 999;
    start(installation,
        {QStringLiteral("conf=0,drop@300"), QStringLiteral("conf=0,disconnect=0x3490@200")});
    if (QTest::currentTestFailed())
        return;

    send(kRoom12);
    if (QTest::currentTestFailed())
        return;
    auto &capi = m_rig->capi();
    const qsizetype first = nextConnectReq(0);
    QVERIFY2(first >= 0, "no CONNECT_REQ");
    const qsizetype drop = capi.waitForLine("drop ", {}, first);
    QVERIFY2(drop >= 0, "the simulator did not drop the connection");
    const qsizetype registration = capi.waitForLine("register ", {}, drop);
    QVERIFY2(registration >= 0, "the program did not register again");
    const auto applId = static_cast<quint16>(
        CapiSimulator::field(capi.lines()[registration].text, "applid").toUInt());
    QCOMPARE(applId, m_applId + 1);

    const qsizetype second = nextConnectReq(registration);
    QVERIFY2(second >= 0, "the ringing call was not dialled again");
    QCOMPARE(CapiSimulator::message(capi.lines()[second].text).toHex(),
        connectReq(applId, 2, "12", "21").toHex());
    QTRY_VERIFY_WITH_TIMEOUT(protocolHolds(m_rig->protocolFile(), QStringLiteral("12"),
                                 QStringLiteral("Ruf wurde angenommen (Speicher 1)"), 1),
        kWaitMs);
}

// Line 2 over SIP: the real l2 in the program directory, the SIP section in the settings
// store, and SIPp as the handset, which answers and hangs up. The program counts the call as
// taken.
void TestDialOut::lineTwoRingsOverSip()
{
    sipp::FarEnd handset;
    QString failure =
        handset.start(QStringLiteral(TELVARIN_L2_SCENARIOS "/answered_far_end_hangs_up.xml"),
            {{QStringLiteral("BYE_HEADER"), QStringLiteral("Subject: hang-up")}});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    Installation installation;
    installation.Wahl_Zusatz = "0";
    installation.MSN1 = 21;
    installation.MSN2 = 22;
    installation.Watchdog_Minuten = 999;
    failure = m_rig->install(installation);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_rig->installLineTwoDialler(QStringLiteral(TELVARIN_L2), {});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_rig->addToStore("[SIP]\nServer=" + handset.address().toUtf8() + '\n');
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    failure = m_rig->startCapiSimulator(QStringLiteral(TELVARIN_CAPI_SIM), m_nextApplId,
        {QStringLiteral("conf=0,disconnect=none")});
    m_nextApplId = static_cast<quint16>(m_nextApplId + 2);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    startProgram();
    if (QTest::currentTestFailed())
        return;

    send(kRoom12);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(nextConnectReq(0) >= 0, "no CONNECT_REQ");
    send(kRoom34);
    if (QTest::currentTestFailed())
        return;

    QVERIFY2(handset.finish(kWaitMs) == 0, qPrintable(handset.report()));
    QVERIFY2(handset.messages().contains("INVITE sip:034@" + handset.address().toUtf8()),
        qPrintable(handset.report()));
    QTRY_VERIFY_WITH_TIMEOUT(protocolHolds(m_rig->protocolFile(), QStringLiteral("34"),
                                 QStringLiteral("Ruf wurde angenommen (Speicher 2)"), 1),
        kWaitMs);
    QCOMPARE(contentOf(m_rig->programDir() + QStringLiteral("/disconnect.dat")),
        QByteArray("\"Normal call clearing\"\r\n"));
}

TELVARIN_TEST_MAIN(TestDialOut)

#include "tst_dialout.moc"
