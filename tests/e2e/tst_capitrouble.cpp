#include "e2e/DialOutFixture.h"
#include "support/TestMain.h"

// Line 1 against a CAPI side that misbehaves, through the whole program with its clocks sped up
// ten times (through the pauses between registrations):
// - a controller that accepts the connection and never answers the registration, or answers
//   too late: each registration is given up, the next follows the pause, and nothing of it
//   holds the program or its quit;
// - libcapi20's table of application ids and descriptors, shared by every program of the
//   machine: a second libcapi20 program registers at a controller of its own, gets the
//   program's application id and has its connection on the descriptor number that the
//   program's serial port has in the program. The program must never follow the table to that
//   descriptor: the nurse-call line stays open and acknowledges records, and line 1 registers
//   again.

using namespace e2e;

namespace {

constexpr int kSpeedUp = 10;

} // namespace

class TestCapiTrouble : public QObject, private DialOutFixture
{
    Q_OBJECT
public:
    // ApplIDs 60 to 99.
    TestCapiTrouble()
        : DialOutFixture(60, 5)
    {
    }

private slots:
    void init() { DialOutFixture::init(); }
    void cleanup()
    {
        stopOther();
        DialOutFixture::cleanup();
    }

    void unansweredRegistrationIsGivenUp_data();
    void unansweredRegistrationIsGivenUp();
    void otherProgramWithOurApplIdNeverReachesTheLine_data();
    void otherProgramWithOurApplIdNeverReachesTheLine();

private:
    // The second libcapi20 program, registered at a controller of its own with this ApplID on
    // this descriptor number; why that failed, or nothing.
    QString startOther(quint16 applId, int fd)
    {
        m_otherController = std::make_unique<CapiSimulator>();
        const QString failure =
            m_otherController->start(QStringLiteral(TELVARIN_CAPI_SIM), applId, {});
        if (!failure.isEmpty())
            return failure;
        QFile config(m_otherHome.filePath(QStringLiteral(".capi20rc")));
        if (!config.open(QIODevice::WriteOnly)
            || config.write("REMOTE fritzbox 127.0.0.1 "
                            + QByteArray::number(m_otherController->port()) + "\nTRACELEVEL 0\n")
                   <= 0)
            return QStringLiteral("cannot write the other program's .capi20rc");
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_otherHome.path());
        m_other.setProcessEnvironment(environment);
        m_other.start(QStringLiteral(TELVARIN_CAPI_TABLE_CLIENT),
            {QStringLiteral("--fd"), QString::number(fd)});
        if (!m_other.waitForReadyRead(kWaitMs))
            return QStringLiteral("the other program did not register: ")
                   + QString::fromLocal8Bit(m_other.readAllStandardError());
        const QByteArray line = m_other.readLine().trimmed();
        const QByteArray expected =
            "registered applid=" + QByteArray::number(applId) + " fd=" + QByteArray::number(fd);
        return line == expected ? QString() : QStringLiteral("the other program says ") + line;
    }
    void stopOther()
    {
        if (m_other.state() != QProcess::NotRunning) {
            m_other.closeWriteChannel();
            if (!m_other.waitForFinished(kWaitMs))
                m_other.kill();
        }
        m_otherController.reset();
    }

    QTemporaryDir m_otherHome;
    std::unique_ptr<CapiSimulator> m_otherController;
    QProcess m_other;
};

// The controller's answer is held back; the simulator keeps the real time, the program's
// 5 s are 500 ms. Three registrations, each given up (its connection closed) before the next;
// records are still acknowledged, no call goes out, and the program quits at once.
void TestCapiTrouble::unansweredRegistrationIsGivenUp_data()
{
    QTest::addColumn<int>("answerAfterMs");
    QTest::newRow("never answered") << 86'400'000;
    QTest::newRow("answered after 9 s") << 900;
}

void TestCapiTrouble::unansweredRegistrationIsGivenUp()
{
    QFETCH(int, answerAfterMs);
    start(lineOne(), {},
        {.speedUp = kSpeedUp,
            .simulatorOptions = {
                QStringLiteral("--register-delay-ms"), QString::number(answerAfterMs)}});
    if (QTest::currentTestFailed())
        return;
    CapiSimulator &capi = m_rig->capi();
    qsizetype registration = capi.waitForLine("register ");
    for (int attempt = 2; attempt <= 3; ++attempt) {
        const QByteArray connection =
            "conn=" + CapiSimulator::field(capi.lines()[registration].text, "conn");
        const qsizetype next = capi.waitForLine("register ", {}, registration + 1);
        QVERIFY2(next >= 0, qPrintable(QStringLiteral("no attempt %1").arg(attempt)));
        const auto &lines = capi.lines();
        QVERIFY2(std::any_of(lines.cbegin() + registration, lines.cbegin() + next,
                     [&](const auto &logged) { return logged.text == "close " + connection; }),
            "a registration given up still held its connection");
        registration = next;
    }

    send(kRoom12);
    if (QTest::currentTestFailed())
        return;
    m_rig->program().terminate();
    QVERIFY2(m_rig->program().waitForFinished(kWaitMs), "the program did not quit");
    QCOMPARE(m_rig->program().exitCode(), 0);
    const auto &lines = capi.lines();
    QVERIFY(std::none_of(lines.cbegin(), lines.cend(),
        [](const auto &logged) { return logged.text.startsWith("recv CONNECT_REQ "); }));
}

// While line 1 is idle or rings a call.
void TestCapiTrouble::otherProgramWithOurApplIdNeverReachesTheLine_data()
{
    QTest::addColumn<bool>("ringing");
    QTest::newRow("line 1 idle") << false;
    QTest::newRow("line 1 ringing") << true;
}

void TestCapiTrouble::otherProgramWithOurApplIdNeverReachesTheLine()
{
    QFETCH(bool, ringing);
    start(lineOne(), {QStringLiteral("conf=0,disconnect=none")}, {.speedUp = kSpeedUp});
    if (QTest::currentTestFailed())
        return;
    CapiSimulator &capi = m_rig->capi();
    if (ringing) {
        send(kRoom12);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(nextConnectReq(0) >= 0, "room 12 was not dialled");
    }
    // After a record the program closes its port and opens it again.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->holdsLine(), kWaitMs);
    const int line = m_rig->lineDescriptor();
    const qsizetype registration = capi.waitForLine("register ");
    const QByteArray ourConnection =
        "conn=" + CapiSimulator::field(capi.lines()[registration].text, "conn");

    const QString failure = startOther(m_applId, line);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // Line 1 registers again, at its own controller, with a new ApplID.
    const qsizetype again = capi.waitForLine("register ", {}, registration + 1);
    QVERIFY2(again >= 0, "line 1 did not register again");
    const auto newApplId =
        static_cast<quint16>(CapiSimulator::field(capi.lines()[again].text, "applid").toUInt());
    QVERIFY(newApplId != m_applId);
    // Our own connection was closed by the program itself; nothing was released there, as
    // the release would have closed the descriptor the table names.
    const auto &lines = capi.lines();
    QVERIFY(std::any_of(lines.cbegin(), lines.cbegin() + again,
        [&](const auto &logged) { return logged.text == "close " + ourConnection; }));
    QVERIFY(std::none_of(lines.cbegin(), lines.cbegin() + again,
        [](const auto &logged) { return logged.text.startsWith("release "); }));

    // The nurse-call line was never closed, and records are still acknowledged; calls (the
    // one that rang, or the new one) go through the new registration.
    QCOMPARE(m_rig->lineDescriptor(), line);
    send(kRoom34);
    if (QTest::currentTestFailed())
        return;
    const qsizetype call = nextConnectReq(again);
    QVERIFY2(call >= 0, "no call through the new registration");
    QCOMPARE(
        CapiSimulator::message(capi.lines()[call].text).mid(2, 2).toHex(), le16(newApplId).toHex());
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->holdsLine(), kWaitMs);
    const QString output = m_rig->programOutput();
    QVERIFY2(!output.contains(QStringLiteral("Invalid socket")), qPrintable(output));

    // The other program's registration is intact: it ends it itself.
    m_other.closeWriteChannel();
    QVERIFY(m_other.waitForFinished(kWaitMs));
    QCOMPARE(m_other.exitCode(), 0);
    QVERIFY(
        m_otherController->waitForLine("release ", " applid=" + QByteArray::number(m_applId)) >= 0);
}

TELVARIN_TEST_MAIN(TestCapiTrouble)

#include "tst_capitrouble.moc"
