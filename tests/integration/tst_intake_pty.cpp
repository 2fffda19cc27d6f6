#include "adapters/line/ThreadedSerialPort.h"
#include "config/Settings.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDialOut.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakePrompts.h"
#include "fakes/FakeSettingsStore.h"
#include "intake/ActiveProfile.h"
#include "intake/CallLedger.h"
#include "intake/CallMemory.h"
#include "intake/Decoder.h"
#include "intake/DuplicateWindow.h"
#include "intake/ReceiveEngine.h"
#include "intake/SerialLink.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"
#include "support/OpenDescriptor.h"
#include "support/PtyLineProfile.h"
#include "support/PtyPair.h"
#include "support/SenderArguments.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

// Call intake on a real serial line: the receive engine and the decoder behind the threaded serial
// port on one end of a socat pseudo-terminal pair, the nurse-call sender on the other.

namespace {

constexpr int kWaitMs = 20000;
constexpr int kSenderRunMs = 120000;
// How long the sender waits for the ACK to a record. Where none must come the whole wait
// passes, so it is no longer than needed to catch a late one.
constexpr int kSecondAckMs = 3000;

// The real port, seen through a log of what the core does with it.
class LoggedPort final : public SerialPort
{
public:
    explicit LoggedPort(SerialPort &port)
        : m_port(port)
    {
        connect(&m_port, &SerialPort::dataReceived, this, &SerialPort::dataReceived);
        connect(&m_port, &SerialPort::portLost, this, &SerialPort::portLost);
        connect(&m_port, &SerialPort::connected, this, &SerialPort::connected);
    }

    bool setCommPort(int number) override { return m_port.setCommPort(number); }
    int commPort() const override { return m_port.commPort(); }
    bool setSettings(const QString &settings) override { return m_port.setSettings(settings); }
    QString settings() const override { return m_port.settings(); }
    bool setHandshaking(int mode) override { return m_port.setHandshaking(mode); }
    int handshaking() const override { return m_port.handshaking(); }
    bool setPortOpen(bool open) override
    {
        const bool done = m_port.setPortOpen(open);
        events << (open ? QStringLiteral("open") : QStringLiteral("close"))
                      + (done ? QString() : QStringLiteral(" failed"));
        return done;
    }
    bool portOpen() const override { return m_port.portOpen(); }
    QByteArray input() override { return m_port.input(); }
    bool output(const QByteArray &bytes) override
    {
        const bool done = m_port.output(bytes);
        events << QStringLiteral("send %1").arg(QString::fromLatin1(bytes.toHex()))
                      + (done ? QString() : QStringLiteral(" failed"));
        return done;
    }
    int outBufferCount() const override { return m_port.outBufferCount(); }
    int inBufferSize() const override { return m_port.inBufferSize(); }
    int outBufferSize() const override { return m_port.outBufferSize(); }
    bool setInputLen(int length) override { return m_port.setInputLen(length); }
    int inputLen() const override { return m_port.inputLen(); }
    bool setRThreshold(int count) override { return m_port.setRThreshold(count); }
    int rThreshold() const override { return m_port.rThreshold(); }
    bool setSThreshold(int count) override { return m_port.setSThreshold(count); }
    int sThreshold() const override { return m_port.sThreshold(); }
    bool setParityReplace(const QString &c) override { return m_port.setParityReplace(c); }
    QString parityReplace() const override { return m_port.parityReplace(); }
    bool setDtrEnable(bool enable) override { return m_port.setDtrEnable(enable); }
    bool dtrEnable() const override { return m_port.dtrEnable(); }
    std::optional<bool> cdHolding() override { return m_port.cdHolding(); }
    std::optional<bool> ctsHolding() override { return m_port.ctsHolding(); }
    std::optional<bool> dsrHolding() override { return m_port.dsrHolding(); }
    void checkDevice() override { m_port.checkDevice(); }
    void watchSelections(const QByteArray &buffered, bool answering) override
    {
        m_port.watchSelections(buffered, answering);
    }
    bool selectionAnswered() const override { return m_port.selectionAnswered(); }
    bool portConnected() const override { return m_port.portConnected(); }
    int errorNumber() const override { return m_port.errorNumber(); }
    QString errorText() const override { return m_port.errorText(); }

    QStringList events;

private:
    SerialPort &m_port;
};

// The intake side, built and wired as the program's composition root does, with fakes for the
// dial-out, the operator, the clock and the settings store.
struct Station
{
    Station(const QString &appPath, const QString &device, qint16 llQuittung)
        : profile(appPath, settings)
        , protocol(appPath, clock)
        , ledger({appPath, memory1, memory2, recordList, settings, clock})
        , duplicates(settings)
        , decoder({profile.values(), settings, table, ledger, duplicates, dialOut, protocol,
              recordList, clock, prompts, statistics})
        , port(store)
        , loggedPort(port)
        , engine({loggedPort, profile.values(), settings, decoder})
        , link({loggedPort, engine, settings, prompts, login, recordList, clock})
    {
        settings.Zimmernr_min = 1;
        settings.Zimmernr_max = 499;
        settings.LL_Quittung = llQuittung;
        settings.aktives_Profil = kPtyLineProfileName;
        profile.load_click();
        decoder.fillMonatsnamen();
        decoder.Grid_init();
        store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), device);
        port.setCommPort(1);
        port.setSettings(QStringLiteral("9600,n,8,1")); // pseudo-terminals refuse parity
        engine.resetBuffer();
        link.Open_com();
    }

    Settings settings;
    TextTable table;
    ActiveProfile profile;
    CallMemory memory1;
    CallMemory memory2;
    FakeDialOut dialOut;
    FakeClock clock;
    ProtocolFiles protocol;
    RecordList recordList;
    FakePrompts prompts;
    CallStatistics statistics;
    CallLedger ledger;
    DuplicateWindow duplicates;
    Decoder decoder;
    FakeSettingsStore store;
    ThreadedSerialPort port;
    LoggedPort loggedPort;
    ReceiveEngine engine;
    FakeLoginGate login;
    SerialLink link;
};

// A line of the monthly record file: date, time, room number and the record.
bool isRecordLine(const QString &line, const QString &record)
{
    return line.startsWith(QStringLiteral("11.12.2026")) && line.endsWith(record);
}

// A line of the monthly protocol file for a new call to the room.
bool isNewCallLine(const QString &line, const QString &room)
{
    return line.startsWith(QStringLiteral("11.12.2026")) && line.contains(u' ' + room + u' ')
           && line.endsWith(QStringLiteral("Neuer Ruf"));
}

struct SenderRun
{
    int exitCode = -1;
    QStringList events;
    QString errors;
};

} // namespace

class TestIntakePty : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void oneExchange_data();
    void oneExchange();
    void twoExchangesInOneRun();
    void lineThatGoesAndComesBackIsTakenAgain();
    void deadDescriptorIsFoundAndTheLineTakenAgain();

private:
    // Starts the station on the receiving end of the line.
    void startStation(qint16 llQuittung);
    // Runs the sender with the records on the far end while the event loop runs, so that
    // the station answers on the same thread.
    void send(const QStringList &records, SenderRun &run);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_appPath;
    QString m_stationEnd;
    QString m_senderEnd;
    std::unique_ptr<PtyPair> m_line;
    std::unique_ptr<Station> m_station;
};

void TestIntakePty::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_appPath = m_dir->filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(m_appPath + QStringLiteral("/Protokolle")));
    QFile profileFile(m_appPath + u'/' + kPtyLineProfileName);
    QVERIFY(profileFile.open(QIODevice::WriteOnly));
    profileFile.write(kPtyLineProfile);
    profileFile.close();

    m_stationEnd = m_dir->filePath(QStringLiteral("station"));
    m_senderEnd = m_dir->filePath(QStringLiteral("sender"));
    m_line = std::make_unique<PtyPair>();
    const QString failure = m_line->start(m_stationEnd, m_senderEnd, kWaitMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestIntakePty::cleanup()
{
    // The station closes its port while the line is still there.
    m_station.reset();
    m_line.reset();
    m_dir.reset();
}

void TestIntakePty::startStation(qint16 llQuittung)
{
    m_station = std::make_unique<Station>(m_appPath, m_stationEnd, llQuittung);
    QVERIFY2(m_station->port.portOpen(), qPrintable(m_station->prompts.messages.join(u'\n')));
    QCOMPARE(m_station->link.Port_offen(), qint16(-1));
    QCOMPARE(m_station->profile.values().Erkennungszeichen, QStringLiteral("12"));
}

void TestIntakePty::send(const QStringList &records, SenderRun &run)
{
    QProcess sender;
    QSignalSpy finished(&sender, &QProcess::finished);
    sender.start(QStringLiteral(TELVARIN_SIM_SENDER),
        senderArguments(m_senderEnd, records, kWaitMs, kSecondAckMs));
    // Never a blocking wait here: the station must answer while the sender runs.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kSenderRunMs);

    run.exitCode = sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
    run.events = QString::fromUtf8(sender.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(sender.readAllStandardError());
    // The line is quiet again: let the station handle what came last (the EOT).
    QCoreApplication::processEvents();
}

// Each row: the record line, whether a second ACK is asked for (LL_Quittung), the room
// number that must end up in call memory 1 ("" for none), whether the decoder ran the
// record through, and what the core did with the port, in order. The port answers the
// selection itself, on its reader thread; the core sends the record's ACK.
void TestIntakePty::oneExchange_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("llQuittung");
    QTest::addColumn<QString>("room");
    QTest::addColumn<bool>("processed");
    QTest::addColumn<QStringList>("portEvents");

    const QString open = QStringLiteral("open");
    const QString close = QStringLiteral("close");
    const QString ack = QStringLiteral("send 06");

    // Room field "0123": its first three digits (Zimmernr_max has three) give room 12.
    QTest::newRow("admitted, second ACK")
        << "12  0123 Bad 4711" << 1 << "12" << true << QStringList {open, ack, close, open};
    QTest::newRow("admitted, no second ACK")
        << "12   123 Bad 4711" << 0 << "123" << true << QStringList {open, close, open};
    QTest::newRow("room out of range, still acknowledged")
        << "12   500 Bad 4711" << 1 << "" << true << QStringList {open, ack, close, open};
    // Without the recognition string nothing is cut: the decoder gets the empty record,
    // rejects it and, as it is shorter than 6 characters, logs nothing.
    QTest::newRow("recognition string missing")
        << "34  0456 Bad 4711" << 1 << "" << false << QStringList {open};
}

void TestIntakePty::oneExchange()
{
    QFETCH(QString, record);
    QFETCH(int, llQuittung);
    QFETCH(QString, room);
    QFETCH(bool, processed);
    QFETCH(QStringList, portEvents);

    startStation(static_cast<qint16>(llQuittung));
    if (QTest::currentTestFailed())
        return;
    SenderRun run;
    send({record}, run);
    if (QTest::currentTestFailed())
        return;
    Station &s = *m_station;

    // What the sender saw on the line.
    QVERIFY2(run.exitCode == 0, qPrintable(run.events.join(u'\n') + u'\n' + run.errors));
    const bool secondAck = processed && llQuittung == 1;
    QCOMPARE(run.events, (QStringList {QStringLiteral("selection-ack record=1 attempt=1"),
                             QStringLiteral("record-sent record=1 bytes=%1").arg(record.size()),
                             secondAck ? QStringLiteral("second-ack record=1")
                                       : QStringLiteral("no-second-ack record=1"),
                             QStringLiteral("eot-sent record=1")}));

    // What the station did with its port: the record's ACK, then closed and open again after a
    // record that ran through the decoder; left open as it was after a rejected one.
    QCOMPARE(s.loggedPort.events, portEvents);
    QVERIFY(s.port.portOpen());
    QCOMPARE(s.link.Port_offen(), qint16(-1));
    QVERIFY(s.prompts.messages.isEmpty());

    // The call.
    QCOMPARE(s.memory1.Rufspeicher(0), room);
    QCOMPARE(s.memory2.Rufspeicher(0), QString());
    QCOMPARE(s.dialOut.calls, room.isEmpty() ? QStringList() : QStringList {"call_now"});
    QCOMPARE(s.decoder.Ruf_Zaehler(), room.isEmpty() ? 0 : 1);
    QCOMPARE(s.engine.Erkennung_gesehen(), processed);

    // The files: the record line and the new-call line; nothing for a rejected record.
    const QStringList recordLines = linesOf(s.protocol.recordFilePath());
    const QStringList protocolLines = linesOf(s.protocol.protocolFilePath());
    const QStringList rejectedLines = linesOf(m_appPath + QStringLiteral("/_nicht.log"));
    QVERIFY(s.protocol.recordFilePath().endsWith(QStringLiteral("/ESPA_122026.csv")));
    QVERIFY(s.protocol.protocolFilePath().endsWith(QStringLiteral("/Protokolle/122026.csv")));
    if (processed) {
        QCOMPARE(s.engine.letzter_Datensatz(), record);
        QCOMPARE(recordLines.size(), 1);
        QVERIFY2(isRecordLine(recordLines[0], record), qPrintable(recordLines[0]));
        QCOMPARE(rejectedLines, QStringList());
    } else {
        QCOMPARE(s.engine.letzter_Datensatz(), QString());
        QCOMPARE(recordLines, QStringList());
        QCOMPARE(rejectedLines, QStringList());
        QCOMPARE(s.recordList.text(1), QString());
        QCOMPARE(s.recordList.colour(1), RecordList::Colour::Grey);
    }
    if (room.isEmpty()) {
        QCOMPARE(protocolLines, QStringList());
    } else {
        QCOMPARE(protocolLines.size(), 1);
        QVERIFY2(isNewCallLine(protocolLines[0], room), qPrintable(protocolLines[0]));
    }
}

void TestIntakePty::twoExchangesInOneRun()
{
    startStation(1);
    if (QTest::currentTestFailed())
        return;
    const QStringList records {
        QStringLiteral("12  0123 Bad 4711"), QStringLiteral("12   124 Bad 4712")};
    SenderRun run;
    send(records, run);
    if (QTest::currentTestFailed())
        return;
    Station &s = *m_station;

    QVERIFY2(run.exitCode == 0, qPrintable(run.events.join(u'\n') + u'\n' + run.errors));
    QCOMPARE(run.events,
        (QStringList {QStringLiteral("selection-ack record=1 attempt=1"),
            QStringLiteral("record-sent record=1 bytes=17"), QStringLiteral("second-ack record=1"),
            QStringLiteral("eot-sent record=1"), QStringLiteral("selection-ack record=2 attempt=1"),
            QStringLiteral("record-sent record=2 bytes=17"), QStringLiteral("second-ack record=2"),
            QStringLiteral("eot-sent record=2")}));

    const QString open = QStringLiteral("open");
    const QString close = QStringLiteral("close");
    const QString ack = QStringLiteral("send 06");
    QCOMPARE(s.loggedPort.events, (QStringList {open, ack, close, open, ack, close, open}));
    QVERIFY(s.port.portOpen());

    QCOMPARE(s.memory1.Rufspeicher(0), QStringLiteral("12"));
    QCOMPARE(s.memory1.Rufspeicher(1), QStringLiteral("124"));
    QCOMPARE(s.dialOut.calls, (QStringList {"call_now", "call_now"}));
    QCOMPARE(s.decoder.Ruf_Zaehler(), 2);

    const QStringList recordLines = linesOf(s.protocol.recordFilePath());
    QCOMPARE(recordLines.size(), 2);
    QVERIFY2(isRecordLine(recordLines[0], records[0]), qPrintable(recordLines[0]));
    QVERIFY2(isRecordLine(recordLines[1], records[1]), qPrintable(recordLines[1]));
    const QStringList protocolLines = linesOf(s.protocol.protocolFilePath());
    QCOMPARE(protocolLines.size(), 2);
    QVERIFY2(isNewCallLine(protocolLines[0], QStringLiteral("12")), qPrintable(protocolLines[0]));
    QVERIFY2(isNewCallLine(protocolLines[1], QStringLiteral("124")), qPrintable(protocolLines[1]));
}

// The far end of the line goes (socat ends, as a USB adapter is pulled) and comes back under
// the same name: the link shows the port closed and says so once; the reopen tick tries
// silently while the line is missing and takes it again as soon as it is there; then the
// nurse-call system is answered as before.
void TestIntakePty::lineThatGoesAndComesBackIsTakenAgain()
{
    startStation(1);
    if (QTest::currentTestFailed())
        return;
    Station &s = *m_station;
    QSignalSpy state(&s.link, &SerialLink::portStateChanged);
    QSignalSpy lossBegan(&s.link, &SerialLink::lossBegan);
    QSignalSpy lossEnded(&s.link, &SerialLink::lossEnded);
    const int rowsBefore = s.recordList.rowCount();

    m_line->stop();
    QVERIFY(state.wait(kWaitMs));
    QCOMPARE(state.last().at(0).toBool(), false);
    QVERIFY(!s.port.portOpen());
    QVERIFY(s.link.portLost());
    QCOMPARE(s.link.Port_offen(), qint16(0));
    QCOMPARE(s.recordList.rowCount(), rowsBefore + 1);
    QVERIFY2(s.recordList.text(1).startsWith(QStringLiteral("Schnittstelle ausgefallen ->")),
        qPrintable(s.recordList.text(1)));
    QCOMPARE(lossBegan.size(), 1);

    s.link.reopenTick();
    QVERIFY(!s.port.portOpen());
    QCOMPARE(s.recordList.rowCount(), rowsBefore + 1);
    QCOMPARE(lossBegan.size(), 1);
    QVERIFY(lossEnded.isEmpty());
    QCOMPARE(s.loggedPort.events.last(), QStringLiteral("open failed"));

    const QString failure = m_line->start(m_stationEnd, m_senderEnd, kWaitMs);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The attempt after the failed one comes 2 s later.
    s.link.reopenTick();
    QVERIFY(!s.port.portOpen());
    s.link.reopenTick();
    QVERIFY2(s.port.portOpen(), qPrintable(s.port.errorText()));
    QVERIFY(!s.link.portLost());
    QCOMPARE(s.link.Port_offen(), qint16(-1));
    QCOMPARE(state.last().at(0).toBool(), true);
    QCOMPARE(s.recordList.rowCount(), rowsBefore + 2);
    QVERIFY2(s.recordList.text(1).startsWith(QStringLiteral("Schnittstelle wieder geöffnet ->")),
        qPrintable(s.recordList.text(1)));
    QCOMPARE(lossEnded.size(), 1);
    QCOMPARE(lossEnded.last().at(0).toString(), QStringLiteral("COM1"));
    QVERIFY(s.prompts.messages.isEmpty());

    const QString record = QStringLiteral("12  0123 Bad 4711");
    SenderRun run;
    send({record}, run);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(run.exitCode == 0, qPrintable(run.events.join(u'\n') + u'\n' + run.errors));
    QCOMPARE(s.memory1.Rufspeicher(0), QStringLiteral("12"));
    QVERIFY(s.port.portOpen());
}

// The descriptor of the station's port dies while the line is silent (closed behind its back,
// as libcapi20 can close a descriptor its shared table names): the next look at the device
// finds it, the link shows the port lost and says so once, and the reopen tick takes the line
// again. Then the nurse-call system is answered as before, and its transmission is on record.
void TestIntakePty::deadDescriptorIsFoundAndTheLineTakenAgain()
{
    startStation(1);
    if (QTest::currentTestFailed())
        return;
    Station &s = *m_station;
    const int descriptor = descriptorOf(m_stationEnd);
    QVERIFY(descriptor >= 0);
    QVERIFY(!s.link.lastTransmission());
    QSignalSpy statusPanel(&s.link, &SerialLink::statusPanelChanged);
    const int rowsBefore = s.recordList.rowCount();

    QCOMPARE(::close(descriptor), 0);
    s.link.checkTick();
    QVERIFY(s.link.portLost());
    QVERIFY(!s.port.portOpen());
    QCOMPARE(s.link.Port_offen(), qint16(0));
    QCOMPARE(
        statusPanel.last().at(0).toString(), QStringLiteral("Status: Schnittstelle ausgefallen"));
    QCOMPARE(s.recordList.rowCount(), rowsBefore + 1);
    QVERIFY2(s.recordList.text(1).startsWith(QStringLiteral("Schnittstelle ausgefallen ->")),
        qPrintable(s.recordList.text(1)));
    s.link.checkTick();
    QCOMPARE(s.recordList.rowCount(), rowsBefore + 1);

    // The port's old device object, and its lock on the device, go with the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    s.link.reopenTick();
    QVERIFY2(s.port.portOpen(), qPrintable(s.port.errorText()));
    QVERIFY(!s.link.portLost());
    QCOMPARE(s.link.Port_offen(), qint16(-1));
    QVERIFY2(s.recordList.text(1).startsWith(QStringLiteral("Schnittstelle wieder geöffnet ->")),
        qPrintable(s.recordList.text(1)));
    QVERIFY(s.prompts.messages.isEmpty());

    const QString record = QStringLiteral("12  0123 Bad 4711");
    SenderRun run;
    send({record}, run);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(run.exitCode == 0, qPrintable(run.events.join(u'\n') + u'\n' + run.errors));
    QCOMPARE(s.memory1.Rufspeicher(0), QStringLiteral("12"));
    QCOMPARE(s.link.lastTransmission(), std::optional<QDateTime>(s.clock.current));
    QCOMPARE(s.engine.selections(), quint64(1));
    QCOMPARE(s.engine.records(), quint64(1));
}

TELVARIN_TEST_MAIN(TestIntakePty)

#include "tst_intake_pty.moc"
