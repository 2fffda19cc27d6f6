#include "desktop/ReplayPacer.h"
#include "support/ReplayRig.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTimer>

#include <chrono>

// The transfer runs from the event loop by itself once started, and other events keep being
// handled while it runs.
class TestReplayPacer : public QObject
{
    Q_OBJECT
private slots:
    void transferRunsBetweenOtherEvents();
};

void TestReplayPacer::transferRunsBetweenOtherEvents()
{
    ReplayRig rig(1);
    // A slice of one millisecond is over after very few blocks: the loop gets its turns.
    ReplayPacer pacer(rig.replay, std::chrono::milliseconds(1));
    QSignalSpy finished(&rig.replay, &LogReplay::finished);
    int otherEvents = 0;
    QTimer other;
    other.setInterval(0);
    connect(&other, &QTimer::timeout, this, [&] { ++otherEvents; });
    other.start();

    QByteArray content;
    for (int i = 0; i < 20000; ++i)
        content += "12";
    QVERIFY(rig.start(content));
    QVERIFY(finished.wait(20000));
    QCOMPARE(rig.decoder.records.size(), content.size());
    QVERIFY2(otherEvents > 1, qPrintable(QString::number(otherEvents)));

    // It stops with the transfer.
    rig.decoder.records.clear();
    QTest::qWait(20);
    QVERIFY(rig.decoder.records.isEmpty());
}

TELVARIN_TEST_MAIN(TestReplayPacer)
#include "tst_replaypacer.moc"
