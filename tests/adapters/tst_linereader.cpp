#include "adapters/line/LineInbox.h"
#include "adapters/line/LineSession.h"
#include "adapters/line/ThreadedSerialPort.h"
#include "config/Settings.h"
#include "fakes/FakeRecordDecoder.h"
#include "fakes/FakeSettingsStore.h"
#include "intake/ReceiveEngine.h"
#include "intake/RecordProfile.h"
#include "support/PseudoTerminal.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <poll.h>
#include <semaphore>
#include <thread>

// The reader thread of the serial port on a pseudo-terminal, with the receive engine behind
// it as the program wires it: the selection answered where the line is read, the record
// delivered whole, and the port closed or destroyed while the line streams.

namespace {

constexpr int kWaitMs = PseudoTerminal::kWaitMs;
// A hang detector, not a measure: a close gives the line about a second.
constexpr qint64 kCloseBoundMs = 5000;

const QByteArray kAck(1, '\x06');
// EOT "1" ENQ "2": the selection ends with its last byte.
const QByteArray kSelection("\x04"
                            "1\x05"
                            "2");
// Exactly as long as completes a record of the default record length.
const QByteArray kRecord("12  0123 Bad 471");

// The port on the slave of a pseudo-terminal and the receive engine behind it, which takes
// every delivery as the serial link does; the test plays the nurse-call system on the master.
struct Station
{
    explicit Station(int handshaking)
    {
        profile.Erkennungszeichen = QStringLiteral("12");
        store.setValue(QStringLiteral("Schnittstellen"), QStringLiteral("Com1"), line.slave());
        port->setHandshaking(handshaking);
        engine = std::make_unique<ReceiveEngine>(
            ReceiveEngine::Services {*port, profile, settings, decoder});
        QObject::connect(port.get(), &SerialPort::dataReceived, engine.get(), [this] {
            const QByteArray bytes = port->input();
            engine->geb_to_learn(QString::fromLatin1(bytes), port->selectionAnswered());
        });
        engine->resetBuffer();
    }

    PseudoTerminal line;
    FakeSettingsStore store;
    Settings settings; // no second ACK: every ACK on the line answers a selection
    RecordProfile profile;
    FakeRecordDecoder decoder;
    std::unique_ptr<ThreadedSerialPort> port = std::make_unique<ThreadedSerialPort>(store);
    std::unique_ptr<ReceiveEngine> engine;
};

// A line end of the test's own: it reads what the test feeds it, keeps what is written to it
// and, while it is written to, whether the main thread had been woken for news of the line by
// then. It says when it is gone.
class TestEnd final : public LineEnd
{
public:
    explicit TestEnd(std::atomic<bool> *gone = nullptr, const Wakeup *news = nullptr)
        : m_gone(gone)
        , m_news(news)
    {
    }
    ~TestEnd() override
    {
        if (m_gone != nullptr)
            *m_gone = true;
    }
    bool open(QString *) override { return true; }
    bool isConnected() const override { return true; }
    void close(std::chrono::milliseconds) override { }
    bool apply(const LineSettings &, int, QString *) override { return true; }
    bool setDtr(bool, QString *) override { return true; }
    std::optional<ModemLines> modemLines(QString *) override { return ModemLines {}; }
    QByteArray read() override { return std::exchange(m_input, {}); }
    bool write(QByteArrayView bytes) override
    {
        written += bytes;
        wokenBeforeWrite = wokenBeforeWrite || (m_news != nullptr && raised(*m_news));
        return true;
    }
    qint64 pendingOutput() const override { return 0; }
    std::optional<QString> check() override { return std::nullopt; }

    void feed(const QByteArray &bytes)
    {
        m_input += bytes;
        emit readyRead();
    }
    static bool raised(const Wakeup &wakeup)
    {
        pollfd entry {wakeup.descriptor(), POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1;
    }

    QByteArray written;
    bool wokenBeforeWrite = false;

private:
    std::atomic<bool> *m_gone;
    const Wakeup *m_news;
    QByteArray m_input;
};

// Puts the bytes on the line and waits until the engine has had them all.
bool deliver(Station &station, const QByteArray &bytes)
{
    QSignalSpy shown(station.engine.get(), &ReceiveEngine::bufferShown);
    return station.line.send(bytes) && shown.wait(kWaitMs);
}

} // namespace

class TestLineReader : public QObject
{
    Q_OBJECT
private slots:
    void selectionAndRecordSplitAnywhere_data();
    void selectionAndRecordSplitAnywhere();
    void ackLeavesBeforeTheMainThreadIsWoken();
    void ackWaitsForXon();
    void endsWhileTheLineStreams_data();
    void endsWhileTheLineStreams();
    void stuckReaderIsLeftBehind();
};

// Each row: after how many bytes the selection is cut (0: whole), and the size of the pieces
// the record comes in. Every piece is on the line alone: the next one is sent once the engine
// has had it.
void TestLineReader::selectionAndRecordSplitAnywhere_data()
{
    QTest::addColumn<int>("selectionCut");
    QTest::addColumn<int>("recordPiece");
    for (int cut = 0; cut < kSelection.size(); ++cut) {
        for (const int piece : {1, 5, static_cast<int>(kRecord.size())})
            QTest::addRow("selection cut at %d, record in pieces of %d", cut, piece)
                << cut << piece;
    }
}

void TestLineReader::selectionAndRecordSplitAnywhere()
{
    QFETCH(int, selectionCut);
    QFETCH(int, recordPiece);
    Station station(0);
    QVERIFY2(station.port->setPortOpen(true), qPrintable(station.port->errorText()));

    if (selectionCut > 0)
        QVERIFY(deliver(station, kSelection.first(selectionCut)));
    QVERIFY(deliver(station, kSelection.sliced(selectionCut)));
    QCOMPARE(station.engine->selections(), quint64 {1});
    QCOMPARE(station.line.awaitArrived(1), kAck);

    for (qsizetype at = 0; at < kRecord.size(); at += recordPiece)
        QVERIFY(deliver(station, kRecord.mid(at, recordPiece)));
    QCOMPARE(station.decoder.records, QStringList {QString::fromLatin1(kRecord)});

    // Whatever was still queued has left with the close.
    QVERIFY(station.port->setPortOpen(false));
    QCOMPARE(station.line.arrived(), kAck);
}

// The ACK leaves before the main thread is woken for the selection, which then follows on its
// own; a record that comes meanwhile wakes it at once.
void TestLineReader::ackLeavesBeforeTheMainThreadIsWoken()
{
    auto inbox = std::make_shared<LineInbox>();
    inbox->arm({}, true);
    LineReader reader(inbox);
    auto owned = std::make_unique<TestEnd>(nullptr, &inbox->wakeup());
    TestEnd &end = *owned;
    reader.attach(std::move(owned));

    end.feed(kSelection);
    QCOMPARE(end.written, kAck);
    QVERIFY(!end.wokenBeforeWrite);
    QTRY_VERIFY_WITH_TIMEOUT(TestEnd::raised(inbox->wakeup()), kWaitMs);
    QCOMPARE(inbox->take(0).bytes, kSelection);
    inbox->woken();
    inbox->notified();

    inbox->arm({}, true);
    end.feed(kSelection);
    QVERIFY(!TestEnd::raised(inbox->wakeup()));
    end.feed(kRecord);
    QVERIFY(TestEnd::raised(inbox->wakeup()));
    QCOMPARE(end.written, kAck + kAck);
    QVERIFY(!end.wokenBeforeWrite);
}

// The far end has stopped the port's output with XOFF when the selection comes: the ACK waits
// in the line's queue until XON, and leaves once.
void TestLineReader::ackWaitsForXon()
{
    Station station(1);
    QVERIFY2(station.port->setPortOpen(true), qPrintable(station.port->errorText()));
    QVERIFY(station.line.stopPortOutput());

    QVERIFY(deliver(station, kSelection));
    QCOMPARE(station.engine->selections(), quint64 {1});
    QCOMPARE(station.line.arrived(), QByteArray());

    QVERIFY(station.line.send("\x11")); // XON
    QCOMPARE(station.line.awaitArrived(1), kAck);
    QVERIFY(station.port->setPortOpen(false));
    QCOMPARE(station.line.arrived(), kAck);
}

// Each row: whether the port is closed or destroyed (as at the program's end) while the far
// end sends exchanges without pause. Neither waits longer than its bound, and no ACK leaves
// after it.
void TestLineReader::endsWhileTheLineStreams_data()
{
    QTest::addColumn<bool>("byDestruction");
    QTest::newRow("closed") << false;
    QTest::newRow("destroyed") << true;
}

void TestLineReader::endsWhileTheLineStreams()
{
    QFETCH(bool, byDestruction);
    Station station(0);
    QVERIFY2(station.port->setPortOpen(true), qPrintable(station.port->errorText()));

    std::atomic<bool> streaming = true;
    std::atomic<int> sent = 0;
    std::thread farEnd([&] {
        const QByteArray exchange = kSelection + kRecord;
        for (; streaming.load(); ++sent)
            station.line.send(exchange); // a full line takes nothing for now
    });
    // Several exchanges answered, the reader thread busy with the next.
    QTRY_VERIFY_WITH_TIMEOUT(station.engine->selections() >= 3, kWaitMs);

    QElapsedTimer ending;
    ending.start();
    if (byDestruction)
        station.port.reset();
    else
        QVERIFY(station.port->setPortOpen(false));
    const qint64 endMs = ending.elapsed();
    const QByteArray answered = station.line.awaitArrived(0);
    // Nothing reads the line any more: the exchanges that follow get no answer.
    const int sentAtEnd = sent.load();
    QTRY_VERIFY_WITH_TIMEOUT(sent.load() > sentAtEnd + 20, kWaitMs);
    streaming = false;
    farEnd.join();

    QVERIFY2(endMs < kCloseBoundMs, qPrintable(QStringLiteral("the end took %1 ms").arg(endMs)));
    QVERIFY(answered.size() >= 3);
    QCOMPARE(answered.count('\x06'), answered.size());
    QCOMPARE(station.line.arrived(), answered);
    if (!byDestruction)
        QVERIFY(!station.port->portOpen());
}

// A reader thread that hangs in a job: the main thread waits for it no longer than its bounds,
// and the thread, left to end on its own, takes its objects with it when it does.
void TestLineReader::stuckReaderIsLeftBehind()
{
    std::atomic<bool> endGone = false;
    auto session = std::make_unique<LineSession>();
    session->post(
        [&endGone](LineReader &reader) { reader.attach(std::make_unique<TestEnd>(&endGone)); });
    std::binary_semaphore release(0);
    const auto stuck = session->call<bool>(
        [&release](LineReader &) { return release.try_acquire_for(std::chrono::seconds(60)); },
        std::chrono::milliseconds(100));
    QVERIFY(!stuck);

    QElapsedTimer ending;
    ending.start();
    session.reset();
    const qint64 endMs = ending.elapsed();
    QVERIFY2(
        endMs < 2 * kCloseBoundMs, qPrintable(QStringLiteral("the end took %1 ms").arg(endMs)));
    QVERIFY(!endGone);

    // Once free, the thread runs what it was handed (the close) and ends.
    release.release();
    QTRY_VERIFY_WITH_TIMEOUT(endGone.load(), kWaitMs);
}

TELVARIN_TEST_MAIN(TestLineReader)

#include "tst_linereader.moc"
