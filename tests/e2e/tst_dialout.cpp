#include "e2e/DialOutFixture.h"
#include "support/SippFarEnd.h"
#include "support/TestMain.h"

// Dial-out through the whole program: call records on the pseudo-terminal line, line 1 through
// the real libcapi20 to the CAPI controller simulator, line 2 through the stand-in dialler l2
// in the program directory, and what the program leaves in its protocol and call-memory files.

using namespace e2e;

class TestDialOut : public QObject, private DialOutFixture
{
    Q_OBJECT
public:
    // ApplIDs 100 to 499.
    TestDialOut()
        : DialOutFixture(100, 50)
    {
    }

private slots:
    void init() { DialOutFixture::init(); }
    void cleanup() { DialOutFixture::cleanup(); }

    void callIsDialledAndTaken_data();
    void callIsDialledAndTaken();
    void waitingCallIsDialledAgainAfterAKill();
    void callGoesToLineTwoWhileLineOneIsBusy();
    void droppedControllerIsRegisteredAgain();
    void lineTwoRingsOverSip();
};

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
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(memory1File()), kWaitMs);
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
    QTRY_COMPARE_WITH_TIMEOUT(withoutIdentities(linesOf(memory1File())),
        memoryWithFirstSlot(QStringLiteral("12"), 0), kWaitMs);

    m_rig->program().kill();
    QVERIFY(m_rig->program().waitForFinished(kWaitMs));
    startProgram(kWaitMs * 3);
    if (QTest::currentTestFailed())
        return;

    const qsizetype second = nextConnectReq(first + 1);
    QVERIFY2(second >= 0, "the restored call was not dialled");
    QCOMPARE(CapiSimulator::message(capi.lines()[second].text).toHex(),
        connectReq(m_applId, 1, "12", "21").toHex());
    QCOMPARE(
        withoutIdentities(linesOf(memory1File())), memoryWithFirstSlot(QStringLiteral("12"), 0));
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
        {.lineTwoDialler = "delay_ms=200\nreason=Normal call clearing\n"});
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
    // The fourth argument names the call, as the second line of the dialler's end marker does.
    QTRY_VERIFY_WITH_TIMEOUT(
        QRegularExpression(QStringLiteral("^-22 -034 -45 -id[1-9]\\d*\n$"))
            .match(QString::fromLatin1(contentOf(dir + QStringLiteral("/l2_calls.log"))))
            .hasMatch(),
        kWaitMs);
    QCOMPARE(linesOf(dir + QStringLiteral("/L2_ok.dat")), QStringList {QStringLiteral("\"!\"")});
    QTRY_VERIFY_WITH_TIMEOUT(protocolHolds(m_rig->protocolFile(), QStringLiteral("34"),
                                 QStringLiteral("Ruf wurde angenommen (Speicher 2)"), 1),
        kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir + QStringLiteral("/last_Calls2.txt")), kWaitMs);
    // Line 1 still rings for room 12 alone.
    QCOMPARE(withoutIdentities(linesOf(dir + QStringLiteral("/last_Calls.txt"))),
        memoryWithFirstSlot(QStringLiteral("12"), 0));
}

// The controller closes the connection while a call rings: the program notices it, ends the
// attempt, registers again (5 ticks later) and dials the call afresh (message number 2) on the
// new registration at once, where a handset answers it.
void TestDialOut::droppedControllerIsRegisteredAgain()
{
    Installation installation;
    installation.MSN1 = 21;
    installation.Watchdog_Minuten = 999;
    start(installation, {QStringLiteral("conf=0,drop@300"),
                            QStringLiteral("conf=0,active@100,disconnect=0x3490@200")});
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
    failure = m_rig->startCapiSimulator(QStringLiteral(TELVARIN_CAPI_SIM), m_firstApplId,
        {QStringLiteral("conf=0,disconnect=none")});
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
    QVERIFY(QRegularExpression(QStringLiteral("^\"Normal call clearing\"\r\n[1-9]\\d*\r\n$"))
                .match(QString::fromLatin1(
                    contentOf(m_rig->programDir() + QStringLiteral("/disconnect.dat"))))
                .hasMatch());
}

TELVARIN_TEST_MAIN(TestDialOut)

#include "tst_dialout.moc"
