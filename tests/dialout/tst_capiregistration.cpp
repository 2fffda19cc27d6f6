#include "dialout/CapiRegistration.h"
#include "fakes/FakeCapiLibrary.h"
#include "support/TestMain.h"

#include <functional>
#include <memory>

namespace {

constexpr unsigned kApplId = 3;
constexpr unsigned kNotInstalled = 0x1009;
const QString kFailed = QStringLiteral("CAPI-Anmeldung fehlgeschlagen ->|");
const QString kLost = QStringLiteral("CAPI-Verbindung verloren ->|");
const QString kBack = QStringLiteral("CAPI-Verbindung wieder hergestellt ->|");
const QString kNoAnswer = QStringLiteral("keine Antwort in 5 s");

} // namespace

// The registration on its own, against the library in memory: registrations that get no
// answer, and losses that the dialer declares.
class TestCapiRegistration : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void registrationWithoutAnswerIsGivenUp_data();
    void registrationWithoutAnswerIsGivenUp();
    void silentControllerIsTriedWithGrowingPause();
    void declaredLoss_data();
    void declaredLoss();
    void releaseGivesUpPendingRegistration();

private:
    // Ticks until the condition holds, at most `limit` times; the number of ticks it took, or
    // -1 when it never held.
    int ticksUntil(const std::function<bool()> &done, int limit = 400);

    FakeCapiLibrary m_library;
    QStringList m_analysis; // "label|value"
    int m_lost = 0;
    int m_back = 0;
    std::unique_ptr<CapiRegistration> m_registration;
};

void TestCapiRegistration::init()
{
    m_registration.reset();
    m_library = FakeCapiLibrary();
    m_library.nextApplId = kApplId;
    m_analysis.clear();
    m_lost = 0;
    m_back = 0;
    m_registration = std::make_unique<CapiRegistration>(
        m_library, CapiRegistration::Events {[this](const QString &label, const QString &value) {
                                                 m_analysis << label + u'|' + value;
                                             },
                       [this] { ++m_lost; }, [this] { ++m_back; }});
}

int TestCapiRegistration::ticksUntil(const std::function<bool()> &done, int limit)
{
    for (int tick = 1; tick <= limit; ++tick) {
        m_registration->tick();
        if (done())
            return tick;
    }
    return -1;
}

// A registration is looked at every tick; one still without an answer at the 5th tick is given
// up as failed (a controller that accepts the connection and then says nothing), and the next
// attempt follows the pause. One that answers at the 5th tick is taken.
void TestCapiRegistration::registrationWithoutAnswerIsGivenUp_data()
{
    QTest::addColumn<bool>("afterLoss");
    QTest::addColumn<int>("pendingCalls"); // calls that find it still connecting
    QTest::addColumn<int>("registeredAt"); // ticks after the attempt
    QTest::addColumn<int>("abandoned");
    QTest::addColumn<QStringList>("lines");

    const QString back = kBack + QString::number(kApplId);
    QTest::newRow("at start, answered at the 5th tick") << false << 5 << 5 << 0 << QStringList();
    QTest::newRow("at start, no answer by the 5th tick")
        << false << 6 << 10 << 1 << QStringList {kFailed + kNoAnswer, back};
    QTest::newRow("after a loss, answered at the 5th tick")
        << true << 5 << 5 << 0 << QStringList {kLost + "CAPI not installed", back};
    QTest::newRow("after a loss, no answer by the 5th tick")
        << true << 6 << 15 << 1 << QStringList {kLost + "CAPI not installed", back};
}

void TestCapiRegistration::registrationWithoutAnswerIsGivenUp()
{
    QFETCH(bool, afterLoss);
    QFETCH(int, pendingCalls);
    QFETCH(int, registeredAt);
    QFETCH(int, abandoned);
    QFETCH(QStringList, lines);
    if (afterLoss) {
        m_registration->start();
        m_library.getResults << 0x1109;
        QVERIFY(!m_registration->fetch());
        QVERIFY(!m_registration->registered());
        // The attempt after the loss comes at the 5th tick.
        m_library.registrations.clear();
        m_library.pendingRegistrations = pendingCalls;
        QCOMPARE(ticksUntil([&] { return !m_library.registrations.isEmpty(); }), 5);
    } else {
        m_library.pendingRegistrations = pendingCalls;
        m_registration->start();
    }
    QVERIFY(!m_registration->registered());

    QCOMPARE(ticksUntil([&] { return m_registration->registered(); }), registeredAt);
    QCOMPARE(m_library.abandoned, abandoned);
    QCOMPARE(m_registration->applId(), kApplId);
    QCOMPARE(m_analysis, lines);
    // Calls dialled meanwhile went nowhere: the dialer hears that line 1 is back.
    QCOMPARE(m_back, 1);
}

// A controller that never answers a registration: each attempt is given up after 5 ticks, the
// next follows the growing pause (5, 10, 20, 40, then 60 ticks), and only the first failure is
// told. When it answers again, line 1 is registered once more.
void TestCapiRegistration::silentControllerIsTriedWithGrowingPause()
{
    m_library.pendingRegistrations = 1000;
    m_registration->start();
    QList<int> givenUp; // ticks after the start
    for (int tick = 1; tick <= 240; ++tick) {
        const int before = m_library.abandoned;
        m_registration->tick();
        if (m_library.abandoned > before)
            givenUp << tick;
    }
    QCOMPARE(givenUp, (QList<int> {5, 15, 30, 55, 100, 165, 230}));
    QCOMPARE(m_analysis, QStringList {kFailed + kNoAnswer});
    QVERIFY(!m_registration->registered());

    m_library.pendingRegistrations = 0;
    QVERIFY(ticksUntil([&] { return m_registration->registered(); }, 60) > 0);
    QCOMPARE(m_analysis.last(), kBack + QString::number(kApplId));
    QCOMPARE(m_back, 1);
    QCOMPARE(m_lost, 0);
}

// The dialer declares the controller lost (a request it never confirmed): the same end as a
// loss found by a put or fetch. Without a registration there is nothing to end.
void TestCapiRegistration::declaredLoss_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("ends");
    QTest::newRow("registered") << QStringLiteral("registered") << true;
    QTest::newRow("start failed") << QStringLiteral("start failed") << false;
    QTest::newRow("registration under way") << QStringLiteral("pending") << false;
    QTest::newRow("released") << QStringLiteral("released") << false;
}

void TestCapiRegistration::declaredLoss()
{
    QFETCH(QString, state);
    QFETCH(bool, ends);
    if (state == u"start failed")
        m_library.registerResult = kNotInstalled;
    if (state == u"pending")
        m_library.pendingRegistrations = 2;
    m_registration->start();
    if (state == u"released")
        m_registration->release();
    m_registration->tick(); // the start-up's line, if any
    const QStringList before = m_analysis;
    const qsizetype registrations = m_library.registrations.size();
    const QList<unsigned> releases = m_library.releases;
    m_library.registerResult = 0;

    m_registration->declareLost(QStringLiteral("keine CONNECT_CONF in 4 s"));

    QCOMPARE(m_lost, ends ? 1 : 0);
    QCOMPARE(m_library.releases, ends ? releases + QList<unsigned> {kApplId} : releases);
    QCOMPARE(
        m_analysis, ends ? before + QStringList {kLost + "keine CONNECT_CONF in 4 s"} : before);
    if (!ends)
        return;
    QVERIFY(!m_registration->registered());
    QVERIFY(!m_registration->put(QByteArray(12, '\0')));
    // Registered again after the same pause as after any loss.
    m_library.nextApplId = kApplId + 1;
    QCOMPARE(ticksUntil([&] { return m_registration->registered(); }), 5);
    QCOMPARE(m_library.registrations.size(), registrations + 1);
    QCOMPARE(m_analysis.last(), kBack + QString::number(kApplId + 1));
    QCOMPARE(m_back, 1);
}

// At quit, a registration still under way is given up, not waited for, and never tried again.
void TestCapiRegistration::releaseGivesUpPendingRegistration()
{
    m_library.pendingRegistrations = 1000;
    m_registration->start();
    m_registration->tick();
    m_registration->release();
    QCOMPARE(m_library.abandoned, 1);
    QVERIFY(m_library.releases.isEmpty());
    const qsizetype registrations = m_library.registrations.size();
    for (int tick = 0; tick < 100; ++tick)
        m_registration->tick();
    QCOMPARE(m_library.registrations.size(), registrations);
    QCOMPARE(m_library.abandoned, 1);
}

TELVARIN_TEST_MAIN(TestCapiRegistration)
#include "tst_capiregistration.moc"
