#include "config/Settings.h"
#include "fakes/FakeDialOut.h"
#include "fakes/FakeLoginGate.h"
#include "fakes/FakePrompts.h"
#include "intake/CallMemory.h"
#include "intake/CallMemoryCommands.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

QStringList slotsOf(const CallMemory &memory)
{
    QStringList rooms;
    for (int slot = 0; slot <= CallMemory::kSlots; ++slot)
        rooms << memory.Rufspeicher(slot);
    return rooms;
}

} // namespace

class TestCallMemory : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void storeGoesToFirstFreeSlotAfterWritePosition_data();
    void storeGoesToFirstFreeSlotAfterWritePosition();
    void fullRingOverwritesOldest();
    void manualEntry_data();
    void manualEntry();
    void clearNeedsLoginThenHangsUpEmptiesAndSaves();
    void clearIsRefusedWithoutLogin();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    Settings m_settings;
    FakePrompts m_prompts;
    FakeLoginGate m_login;
    FakeDialOut m_dialOut;
    std::unique_ptr<CallMemory> m_memory1;
    std::unique_ptr<CallMemory> m_memory2;
    std::unique_ptr<CallMemoryCommands> m_commands;
};

void TestCallMemory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = Settings();
    m_settings.Zimmernr_min = 0;
    m_settings.Zimmernr_max = 499;
    m_prompts = FakePrompts();
    m_login = FakeLoginGate();
    m_dialOut = FakeDialOut();
    m_memory1 = std::make_unique<CallMemory>();
    m_memory2 = std::make_unique<CallMemory>();
    m_commands = std::make_unique<CallMemoryCommands>(m_dir->path(), *m_memory1, *m_memory2,
        CallMemoryCommands::Services {m_prompts, m_login, m_dialOut, m_settings});
}

void TestCallMemory::storeGoesToFirstFreeSlotAfterWritePosition_data()
{
    QTest::addColumn<QList<int>>("occupied");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expectedSlot");
    QTest::newRow("fresh start") << QList<int> {} << -1 << 0;
    QTest::newRow("after clearing") << QList<int> {} << 0 << 1;
    QTest::newRow("skips occupied slots") << QList<int> {3, 4} << 2 << 5;
    QTest::newRow("wraps around") << QList<int> {9, 0} << 8 << 1;
}

void TestCallMemory::storeGoesToFirstFreeSlotAfterWritePosition()
{
    QFETCH(QList<int>, occupied);
    QFETCH(int, position);
    QFETCH(int, expectedSlot);
    for (int slot : occupied) {
        m_memory1->setRufzeiger(static_cast<qint16>(slot - 1));
        m_memory1->Ruf_speichern(QStringLiteral("9%1").arg(slot));
    }
    m_memory1->setRufzeiger(static_cast<qint16>(position));
    QSignalSpy changed(m_memory1.get(), &CallMemory::slotChanged);
    m_memory1->Ruf_speichern(QStringLiteral("12"));
    QCOMPARE(m_memory1->Rufspeicher(expectedSlot), QStringLiteral("12"));
    QCOMPARE(m_memory1->Rufzeiger(), qint16(expectedSlot));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), expectedSlot);
    QCOMPARE(slotsOf(*m_memory2), QStringList(11));
}

void TestCallMemory::fullRingOverwritesOldest()
{
    for (int i = 0; i < CallMemory::kSlots; ++i)
        m_memory1->Ruf_speichern(QString::number(100 + i));
    m_memory1->setRufzeiger(6);
    m_memory1->Ruf_speichern(QStringLiteral("42"));
    QCOMPARE(m_memory1->Rufzeiger(), qint16(7));
    QCOMPARE(m_memory1->Rufspeicher(7), QStringLiteral("42"));
    QCOMPARE(m_memory1->Rufwiederholung(7), qint16(0));
    QCOMPARE(m_memory1->Rufspeicher(CallMemory::kSlots), QString());
}

void TestCallMemory::manualEntry_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<qint16>("min");
    QTest::addColumn<QString>("stored"); // empty: refused with the message
    QTest::newRow("plain") << 1 << std::optional<QString>(QStringLiteral("123")) << qint16(0)
                           << "123";
    QTest::newRow("half to even down")
        << 1 << std::optional<QString>(QStringLiteral("12.5")) << qint16(0) << "12";
    QTest::newRow("half to even up")
        << 2 << std::optional<QString>(QStringLiteral("13.5")) << qint16(0) << "14";
    QTest::newRow("text after the number")
        << 1 << std::optional<QString>(QStringLiteral(" 7 Bad")) << qint16(0) << "7";
    QTest::newRow("empty answer is room 0")
        << 1 << std::optional<QString>(QString()) << qint16(0) << "0";
    QTest::newRow("cancel is room 0") << 1 << std::optional<QString>() << qint16(0) << "0";
    QTest::newRow("cancel below minimum") << 1 << std::optional<QString>() << qint16(1) << "";
    QTest::newRow("above maximum")
        << 1 << std::optional<QString>(QStringLiteral("500")) << qint16(0) << "";
    QTest::newRow("10000") << 1 << std::optional<QString>(QStringLiteral("10000")) << qint16(0)
                           << "";
    QTest::newRow("beyond 16 bits")
        << 1 << std::optional<QString>(QStringLiteral("99999999999")) << qint16(0) << "";
    QTest::newRow("negative") << 1 << std::optional<QString>(QStringLiteral("-3")) << qint16(0)
                              << "";
}

void TestCallMemory::manualEntry()
{
    QFETCH(int, line);
    QFETCH(std::optional<QString>, answer);
    QFETCH(qint16, min);
    QFETCH(QString, stored);
    m_settings.Zimmernr_min = min;
    m_prompts.textAnswers.enqueue(answer);
    m_commands->Ruf_manuell(line);

    QCOMPARE(m_prompts.inputPrompts,
        QStringList {QStringLiteral("Zimmer Nummer eingeben: |Zimmer-Nummer manuell eingeben")});
    CallMemory &target = line == 2 ? *m_memory2 : *m_memory1;
    CallMemory &other = line == 2 ? *m_memory1 : *m_memory2;
    if (stored.isEmpty()) {
        QCOMPARE(m_prompts.messages,
            QStringList {QStringLiteral(" Zimmer Nummer war zu groß oder zu klein !")});
        QCOMPARE(target.Rufzeiger(), qint16(-1));
    } else {
        QVERIFY(m_prompts.messages.isEmpty());
        QCOMPARE(target.Rufspeicher(0), stored);
    }
    QCOMPARE(other.Rufzeiger(), qint16(-1));
    QVERIFY(m_dialOut.calls.isEmpty());
}

void TestCallMemory::clearNeedsLoginThenHangsUpEmptiesAndSaves()
{
    QFile marker(m_dir->filePath("L2_ok.dat"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    m_memory2->Ruf_speichern(QStringLiteral("1"));
    m_memory2->Ruf_speichern(QStringLiteral("2"));
    m_login.loginAtGate = true;

    m_commands->Ruf_clear(2);
    QCOMPARE(m_login.gateRuns, 1);
    QVERIFY(!marker.exists());
    QCOMPARE(
        m_dialOut.calls, (QStringList {QStringLiteral("auflegen 2"), QStringLiteral("save 2")}));
    QCOMPARE(slotsOf(*m_memory2), QStringList(11));
    QCOMPARE(m_memory2->Rufzeiger(), qint16(0));

    m_memory2->Ruf_speichern(QStringLiteral("3"));
    QCOMPARE(m_memory2->Rufspeicher(1), QStringLiteral("3"));
}

void TestCallMemory::clearIsRefusedWithoutLogin()
{
    m_memory1->Ruf_speichern(QStringLiteral("5"));
    m_commands->Ruf_clear(1);
    QCOMPARE(m_login.gateRuns, 1);
    QCOMPARE(m_memory1->Rufspeicher(0), QStringLiteral("5"));
    QVERIFY(m_dialOut.calls.isEmpty());

    // Logged in, but the program is ending: nothing is cleared.
    m_login.loggedIn = true;
    m_login.ending = true;
    m_commands->Ruf_clear(1);
    QCOMPARE(m_memory1->Rufspeicher(0), QStringLiteral("5"));
    QVERIFY(m_dialOut.calls.isEmpty());

    m_login.ending = false;
    m_commands->Ruf_clear(1);
    QCOMPARE(m_login.gateRuns, 1);
    QCOMPARE(m_memory1->Rufspeicher(0), QString());
}

TELVARIN_TEST_MAIN(TestCallMemory)
#include "tst_callmemory.moc"
