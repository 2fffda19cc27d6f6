#include "e2e/NurseCallSender.h"
#include "e2e/ProgramRig.h"
#include "e2e/VncScreen.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <random>

// The whole program as it runs on the gateway PC: the built program copied into its own
// directory, its serial port on one end of a socat pseudo-terminal pair, the nurse-call side
// on the other end, driven raw or by the nurse-call sender.

using namespace e2e;

namespace {

// Call memory 1 holding one call, for room 105.
const QByteArray kOneCall = "\"105\",0\r\n";

// The password 8163 as a hash of ten million iterations (the most a stored hash may have):
// checking an entry against it takes seconds.
const QByteArray kSlowPassword = "$pbkdf2-sha256$10000000$AAECAwQFBgcICQoLDA0ODw==$"
                                 "19qbUH0GkZ1ptEP8Jl85vi1yQfxdnut01QXqhURgXrc=";

// Where the login dialog (283 x 106 pixels, centred on the 1024 x 768 screen) covers the
// frame of call memory 2, which nothing else changes here.
const QRect kLoginDialogStrip(380, 333, 260, 20);
// Where the menu Rufspeicher1 of the window (668 x 328, centred) drops down, with its items.
const QRect kClearAllMenu(330, 250, 200, 40);

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // The serial exchange
    void selectionIsAnsweredWithOneAck_data();
    void selectionIsAnsweredWithOneAck();
    void recordIsAdmitted_data();
    void recordIsAdmitted();
    void floodOfRandomBytesIsSurvived();
    void lineThatComesBackIsAnsweredAgain();

    // Start-up and shutdown
    void startLineFromTheSecondStartOn();
    void systemShutdownEndsTheProgram_data();
    void systemShutdownEndsTheProgram();
    void systemShutdownAsksWithoutRestartOption();
    void systemShutdownDuringClearAllLoginKeepsCalls();

    // Operator login
    void selectionsAreAnsweredWhileTheLoginIsChecked();
    void settingsStoreIsReadableByOwnerOnly();

private:
    // Installs and starts the program on a VNC screen and connects to it.
    void startOnScreen(const Installation &installation);
    // Opens "Alle Rufe löschen" of call memory 1 and waits until the login dialog is shown.
    void openClearAllLogin();
    // Installs and starts the program and waits for the end of its start-up.
    void start(const Installation &installation);
    // Starts the program again in the same installation.
    void restart();
    // One run of the nurse-call sender on the call-system end, to its end.
    SenderRun send(const QStringList &records, int secondAckMs);

    std::unique_ptr<ProgramRig> m_rig;
    std::unique_ptr<VncScreen> m_screen;
};

void TestProgram::init()
{
    m_rig = std::make_unique<ProgramRig>(QStringLiteral(TELVARIN_PROGRAM));
}

void TestProgram::cleanup()
{
    if (QTest::currentTestFailed() && m_rig)
        qWarning().noquote() << "program output:" << m_rig->programOutput();
    m_screen.reset();
    m_rig.reset(); // kills the program and the line pair if still running
}

void TestProgram::startOnScreen(const Installation &installation)
{
    const QString failure = m_rig->install(installation);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const quint16 port = VncScreen::freePort();
    QVERIFY(port != 0);
    const QString started = m_rig->startProgram(port);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QTRY_VERIFY2_WITH_TIMEOUT(m_rig->ready(), qPrintable(m_rig->programOutput()), kWaitMs);
    m_screen = std::make_unique<VncScreen>();
    QVERIFY2(m_screen->open(port, kWaitMs), "no VNC screen");
}

void TestProgram::openClearAllLogin()
{
    // Each key waits for its effect on the screen: the menu, the highlight on its second
    // item, then the login dialog.
    const auto changes = [this](const QRect &area, const std::function<bool()> &press) {
        std::optional<QByteArray> before;
        // The look before the key, once it has settled: twice the same in a row.
        waitFor([&] {
            const auto now = m_screen->pixels(area, kWaitMs);
            const bool settled = now && before && *now == *before;
            before = now;
            return settled;
        });
        return before && press() && waitFor([&] {
            const auto now = m_screen->pixels(area, kWaitMs);
            return now && *now != *before;
        });
    };
    QVERIFY2(changes(kClearAllMenu, [this] { return m_screen->tap('r', {Key::AltLeft}); }),
        "the menu Rufspeicher1 did not open");
    QVERIFY2(changes(kClearAllMenu, [this] { return m_screen->tap(Key::Down); }),
        "the menu did not move to its second item");
    QVERIFY2(changes(kLoginDialogStrip, [this] { return m_screen->tap(Key::Return); }),
        "the login dialog did not open");
}

void TestProgram::start(const Installation &installation)
{
    const QString failure = m_rig->install(installation);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    restart();
}

void TestProgram::restart()
{
    const QString failure = m_rig->startProgram();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QTRY_VERIFY2_WITH_TIMEOUT(m_rig->ready(), qPrintable(m_rig->programOutput()), kWaitMs);
}

SenderRun TestProgram::send(const QStringList &records, int secondAckMs)
{
    return sendRecords(
        QStringLiteral(TELVARIN_SIM_SENDER), m_rig->callSystemEnd(), records, secondAckMs);
}

// The selection in one piece or byte by byte (then it may arrive in several deliveries):
// one ACK either way, and nothing after it.
void TestProgram::selectionIsAnsweredWithOneAck_data()
{
    QTest::addColumn<bool>("byteByByte");
    QTest::newRow("one write") << false;
    QTest::newRow("byte by byte") << true;
}

void TestProgram::selectionIsAnsweredWithOneAck()
{
    QFETCH(bool, byteByByte);
    start({});
    if (QTest::currentTestFailed())
        return;

    RawLine line;
    QVERIFY(line.open(m_rig->callSystemEnd()));
    if (byteByByte) {
        for (const char byte : kSelection)
            QVERIFY(line.write(QByteArray(1, byte)));
    } else {
        QVERIFY(line.write(kSelection));
    }
    const auto answer = line.readByte();
    QVERIFY2(answer.has_value(), "no answer to the selection");
    QCOMPARE(*answer, kAck);
    QCOMPARE(line.readUntilQuiet(1000).toHex(), QByteArray());
}

// A call record from the sender reaches the record file and the protocol file; the second
// ACK follows the settings file.
void TestProgram::recordIsAdmitted_data()
{
    QTest::addColumn<int>("llQuittung");
    QTest::newRow("second ACK asked for") << 1;
    QTest::newRow("no second ACK") << 0;
}

void TestProgram::recordIsAdmitted()
{
    QFETCH(int, llQuittung);
    start({1, static_cast<qint16>(llQuittung)});
    if (QTest::currentTestFailed())
        return;

    const QString record = QStringLiteral("12  0123 Bad 4711"); // room 12, cost centre "Bad 4711"
    // Where no ACK must come the whole wait passes, so it is no longer than needed.
    const SenderRun run = send({record}, llQuittung == 1 ? kWaitMs : 2000);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.events, exchangeEvents(record, llQuittung == 1));
    QVERIFY(m_rig->programRunning());
    // The port was closed and opened again after the record.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->holdsLine(), kWaitMs);

    // The record file line (date, time, room, record) is written while the record is
    // handled, before the second ACK; without that ACK there is nothing to wait for but it.
    QTRY_COMPARE_WITH_TIMEOUT(linesOf(m_rig->recordFile()).size(), 1, kWaitMs);
    const QString recordLine = linesOf(m_rig->recordFile()).constFirst();
    QVERIFY2(recordLine.endsWith(u' ' + record), qPrintable(recordLine));
    QVERIFY2(recordLine.contains(QStringLiteral(" 12 ")), qPrintable(recordLine));

    // The first start wrote no start line, so the new call is the only protocol line.
    const QStringList protocol = linesOf(m_rig->protocolFile());
    QCOMPARE(protocol.size(), 1);
    QVERIFY2(protocol[0].contains(QStringLiteral(" 12 ")), qPrintable(protocol[0]));
    QVERIFY2(protocol[0].contains(QStringLiteral("Bad 4711")), qPrintable(protocol[0]));
    QVERIFY2(protocol[0].endsWith(QStringLiteral("Neuer Ruf")), qPrintable(protocol[0]));
}

// 200 kB of every byte value in pieces of random size. The flood may itself hold selections
// and records, so afterwards the program is first brought back to waiting with a record of its
// own (its record-file line shows that it was handled), the line is left to fall quiet, and
// only then the next selection must get its one ACK.
void TestProgram::floodOfRandomBytesIsSurvived()
{
    start({});
    if (QTest::currentTestFailed())
        return;
    RawLine line;
    QVERIFY(line.open(m_rig->callSystemEnd()));

    std::mt19937 random(20261211);
    std::uniform_int_distribution<int> byteValue(0, 255);
    std::uniform_int_distribution<int> pieceSize(1, 4096);
    constexpr int kFloodBytes = 200 * 1024;
    for (int sent = 0; sent < kFloodBytes;) {
        QByteArray piece(qMin(pieceSize(random), kFloodBytes - sent), '\0');
        for (char &byte : piece)
            byte = static_cast<char>(byteValue(random));
        QVERIFY2(line.write(piece), "the program stopped reading the line");
        sent += static_cast<int>(piece.size());
        line.readPending(); // ACKs the flood may have earned
    }
    QVERIFY2(m_rig->programRunning(), qPrintable(m_rig->programOutput()));

    // Late ACKs of the flood first, so that none is taken for the answer to the selection
    // below: a record sent too early would arrive with the selection and be discarded.
    line.readUntilQuiet(1000);
    // Selection and a record of our own until the record is handled. A record that arrives
    // while the program waits for a selection just passes by, so a further round is needed
    // then.
    bool handled = false;
    for (int round = 0; round < 5 && !handled; ++round) {
        const QString record =
            QStringLiteral("12  0123 Flut-Ende ") + QChar(static_cast<char16_t>(u'A' + round));
        line.readPending();
        QVERIFY(line.write(kSelection));
        line.readByte(kWaitMs / 4); // the ACK, or one of the flood's
        QVERIFY(line.write(record.toLatin1()));
        handled = waitFor(
            [&] {
                const QStringList lines = linesOf(m_rig->recordFile());
                return std::any_of(lines.cbegin(), lines.cend(),
                    [&](const QString &l) { return l.endsWith(record); });
            },
            kWaitMs / 4);
    }
    QVERIFY2(handled, "the program took no record after the flood");

    line.readUntilQuiet(1000); // the second ACK and whatever the flood earned late
    QVERIFY(m_rig->programRunning());
    QVERIFY(line.write(kSelection));
    const auto answer = line.readByte();
    QVERIFY2(answer.has_value(), "no answer to the selection after the flood");
    QCOMPARE(*answer, kAck);
    QCOMPARE(line.readUntilQuiet(1000).toHex(), QByteArray());
}

// The line goes and comes back under the same name (a USB adapter pulled and plugged in
// again): nobody toggles the port, yet the program opens the line again by itself, within
// its retry after 1 s, and answers the next selection.
void TestProgram::lineThatComesBackIsAnsweredAgain()
{
    start({});
    if (QTest::currentTestFailed())
        return;

    m_rig->pullLine();
    const QString failure = m_rig->plugLine();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QTRY_VERIFY2_WITH_TIMEOUT(
        m_rig->holdsLine(), "the program did not take the line again", kWaitMs);
    QVERIFY(m_rig->programRunning());

    RawLine line;
    QVERIFY(line.open(m_rig->callSystemEnd()));
    QVERIFY(line.write(kSelection));
    const auto answer = line.readByte();
    QVERIFY2(answer.has_value(), "no answer to the selection on the line that came back");
    QCOMPARE(*answer, kAck);
}

// The folder Protokolle is made at the end of the start-up, after the start line, so the
// very first start records no start; from the second start on it is there.
void TestProgram::startLineFromTheSecondStartOn()
{
    start({});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QDir(m_rig->programDir() + QStringLiteral("/Protokolle"))
                 .entryList(QDir::Files | QDir::NoDotAndDotDot),
        QStringList());

    m_rig->program().terminate();
    QVERIFY(m_rig->program().waitForFinished(kWaitMs));
    restart();
    if (QTest::currentTestFailed())
        return;

    const QStringList protocol = linesOf(m_rig->protocolFile());
    QCOMPARE(protocol.size(), 1);
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    QVERIFY2(protocol[0].endsWith(QStringLiteral(" Telvarin gestartet")), qPrintable(protocol[0]));
    QVERIFY2(protocol[0].startsWith(today), qPrintable(protocol[0]));
}

// Each of the system's termination signals is a system shutdown: with the restart option
// on nobody is asked, the port is closed and the program ends normally; the line is free
// for the next user.
void TestProgram::systemShutdownEndsTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestProgram::systemShutdownEndsTheProgram()
{
    QFETCH(int, signal);
    start({1, 1});
    if (QTest::currentTestFailed())
        return;

    QVERIFY(::kill(static_cast<pid_t>(m_rig->program().processId()), signal) == 0);
    QVERIFY2(m_rig->program().waitForFinished(kWaitMs), "the program did not end");
    QCOMPARE(m_rig->program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_rig->program().exitCode(), 0);

    // The program's end of the line opens again and carries bytes both ways.
    RawLine programEnd;
    RawLine callSystemEnd;
    QVERIFY(programEnd.open(m_rig->programEnd()));
    QVERIFY(callSystemEnd.open(m_rig->callSystemEnd()));
    QVERIFY(callSystemEnd.write(kSelection));
    QByteArray arrived;
    while (arrived.size() < kSelection.size()) {
        const auto byte = programEnd.readByte();
        QVERIFY2(byte.has_value(), arrived.toHex().constData());
        arrived += *byte;
    }
    QCOMPARE(arrived.toHex(), kSelection.toHex());
}

// With the restart option off a system shutdown asks the operator first, and nobody answers
// here: the program keeps running and keeps taking calls while the question is open.
void TestProgram::systemShutdownAsksWithoutRestartOption()
{
    start({0, 1});
    if (QTest::currentTestFailed())
        return;

    m_rig->program().terminate();
    const QString record = QStringLiteral("12  0234 Flur 0815");
    const SenderRun run = send({record}, kWaitMs);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QCOMPARE(run.events, exchangeEvents(record, true));
    QVERIFY(m_rig->programRunning());
    // The port was closed and opened again after the record.
    QTRY_VERIFY_WITH_TIMEOUT(m_rig->holdsLine(), kWaitMs);
    const QStringList records = linesOf(m_rig->recordFile());
    QCOMPARE(records.size(), 1);
    QVERIFY2(records[0].endsWith(record), qPrintable(records[0]));
}

// "Alle Rufe löschen" waits for the login when the system shuts down: the program ends, and
// the call memory on disk keeps its call.
void TestProgram::systemShutdownDuringClearAllLoginKeepsCalls()
{
    startOnScreen({.Neustart_Ein = 1, .LL_Quittung = 1, .lastCalls = kOneCall});
    if (QTest::currentTestFailed())
        return;
    const QString calls = m_rig->programDir() + QStringLiteral("/last_Calls.txt");
    openClearAllLogin();
    if (QTest::currentTestFailed())
        return;

    m_rig->program().terminate();
    QVERIFY2(m_rig->program().waitForFinished(kWaitMs), "the program did not end");
    QCOMPARE(m_rig->program().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_rig->program().exitCode(), 0);
    const QStringList lines = linesOf(calls);
    QVERIFY2(!lines.isEmpty() && lines[0].startsWith(QStringLiteral("\"105\",")),
        qPrintable(lines.join(u'|')));
}

// While the login dialog's entry is checked against a slow hash, the nurse-call line is
// served: selections sent meanwhile are answered before the login lets "Alle Rufe löschen"
// empty the call memory.
void TestProgram::selectionsAreAnsweredWhileTheLoginIsChecked()
{
    startOnScreen(
        {.Neustart_Ein = 1, .LL_Quittung = 1, .Passwort = kSlowPassword, .lastCalls = kOneCall});
    if (QTest::currentTestFailed())
        return;
    const QString calls = m_rig->programDir() + QStringLiteral("/last_Calls.txt");
    RawLine line;
    QVERIFY(line.open(m_rig->callSystemEnd()));
    openClearAllLogin();
    if (QTest::currentTestFailed())
        return;

    QVERIFY(m_screen->type(QStringLiteral("8163")));
    QVERIFY(m_screen->tap(Key::Return));
    // Selection, its ACK, then a record that is no call, which brings the program back to
    // waiting for the next selection; over and over until the memory has been emptied.
    const QByteArray noCall(20, 'x');
    int answeredBeforeClear = 0;
    QElapsedTimer timer;
    timer.start();
    while (QFile::exists(calls) && !timer.hasExpired(kWaitMs * 3)) {
        QVERIFY(line.write(kSelection));
        if (line.readByte(1000) == kAck && QFile::exists(calls))
            ++answeredBeforeClear;
        QVERIFY(line.write(noCall));
        QThread::msleep(50);
    }
    QVERIFY2(!QFile::exists(calls), "the login did not go through");
    QVERIFY(m_rig->programRunning());
    // Checking the entry takes seconds; a program that stopped serving the line meanwhile
    // would answer once or twice at most before the memory is emptied.
    QVERIFY2(answeredBeforeClear >= 10, qPrintable(QString::number(answeredBeforeClear)));
}

// The settings store holds the hashes of the login codes: a store file readable by all is
// made readable by its owner only.
void TestProgram::settingsStoreIsReadableByOwnerOnly()
{
    const QString failure = m_rig->install({});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(setFileMode(m_rig->settingsStoreFile(), 0644));
    restart();
    QCOMPARE(fileMode(m_rig->settingsStoreFile()), 0600);
}

TELVARIN_TEST_MAIN(TestProgram)

#include "tst_program.moc"
