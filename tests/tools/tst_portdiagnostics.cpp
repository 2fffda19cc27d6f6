/*
 * Checks the diagnostics menu commands of PortDiagnostics against a fake serial port and fake
 * operator prompts. Each test builds a Fixture whose diagnostics object is made from that
 * fixture's own port and prompts. The fake prompts hand out queued text answers and record every
 * input prompt, message and icon, so the tests can check both the dialogue and the resulting port
 * state. The three numeric entries share one data table and are driven through member pointers
 * picked by name.
 */
#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialPort.h"
#include "support/TestMain.h"
#include "tools/PortDiagnostics.h"

namespace {

using Icon = OperatorPrompts::Icon;

struct Fixture
{
    FakeSerialPort port;
    FakePrompts prompts;
    // Members are built in declaration order, so port and prompts exist before diagnostics is made
    // from them; moving this line above them would build it from unconstructed objects.
    PortDiagnostics diagnostics {{port, prompts}};
};

using Command = void (PortDiagnostics::*)();
using Reading = int (SerialPort::*)() const;

// Ties a menu command to the port getter that reads back what it sets, plus the one input prompt
// the fake must record, given as prompt text and title joined by a bar.
struct NumberItem
{
    Command command;
    Reading reading;
    QString promptAndTitle;
};

// Any name other than InputLen or RThreshold falls through to the SThreshold entry.
NumberItem numberItem(const QString &name)
{
    if (name == u"InputLen")
        return {&PortDiagnostics::mnuInputLen_Click, &SerialPort::inputLen,
            "Geben Sie die neue Eingabelänge (InputLen) ein:|InputLen"};
    if (name == u"RThreshold")
        return {&PortDiagnostics::mnuRThreshold_Click, &SerialPort::rThreshold,
            "Geben Sie einen neuen Wert für die maximal gepufferte Anzahl der empfangenen Bytes "
            "ein:|Empfangslimit (RThreshold)"};
    return {&PortDiagnostics::mnuSThreshold_Click, &SerialPort::sThreshold,
        "Geben Sie einen neuen Wert für die maximal gepufferte Anzahl der Sendebytes "
        "ein:|Sendelimit (SThreshold)"};
}

} // namespace

class TestPortDiagnostics : public QObject
{
    Q_OBJECT
private slots:
    void numberEntries_data();
    void numberEntries();
    void parityReplacement_data();
    void parityReplacement();
    void dtrTogglesTwiceBack();
    void dtrRefusedKeepsState();
    void lineStates_data();
    void lineStates();
    void lineStatesOfClosedPort();
};

void TestPortDiagnostics::numberEntries_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<std::optional<QString>>("answer");
    // Names a property the fake port is told to refuse; an empty text means nothing is refused.
    QTest::addColumn<QString>("refusedBy");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("message");
    using Answer = std::optional<QString>;
    const QStringList members {"InputLen", "RThreshold", "SThreshold"};
    // Values a fresh fixture's port holds for each entry of members, in the same order. Rows that
    // must leave the value unchanged expect these, e.g. RThreshold stays 1.
    const int before[] = {0, 1, 0};
    for (int i = 0; i < members.size(); ++i) {
        const QByteArray m = members[i].toLatin1();
        // Answers are read by their leading digits: "12abc" gives 12, "2.5" gives 2 and "x" gives
        // 0, each without a message.
        QTest::addRow("%s: 12abc sets 12", m.data())
            << members[i] << Answer("12abc") << "" << 12 << "";
        QTest::addRow("%s: 2.5 rounds to 2", m.data())
            << members[i] << Answer("2.5") << "" << 2 << "";
        QTest::addRow("%s: letters set 0", m.data()) << members[i] << Answer("x") << "" << 0 << "";
        // Cancel (an empty optional) and an empty answer both leave the value and show nothing.
        QTest::addRow("%s: cancelled", m.data()) << members[i] << Answer() << "" << before[i] << "";
        QTest::addRow("%s: empty", m.data()) << members[i] << Answer("") << "" << before[i] << "";
        // 40000 is reported as an overflow and "-3" as an invalid property value, and both keep
        // the old value.
        QTest::addRow("%s: 40000 overflows", m.data())
            << members[i] << Answer("40000") << "" << before[i] << "Überlauf";
        QTest::addRow("%s: negative refused by the port", m.data())
            << members[i] << Answer("-3") << "" << before[i] << "Ungültiger Eigenschaftswert";
        // Here the fake port refuses the property itself, so even a valid "5" keeps the old value
        // and shows the member name plus " abgelehnt", e.g. "RThreshold abgelehnt".
        QTest::addRow("%s: refused by the port", m.data())
            << members[i] << Answer("5") << members[i] << before[i]
            << members[i] + QStringLiteral(" abgelehnt");
    }
}

void TestPortDiagnostics::numberEntries()
{
    QFETCH(QString, member);
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, refusedBy);
    QFETCH(QString, message);
    Fixture f;
    if (!refusedBy.isEmpty())
        f.port.refuse << refusedBy;
    // One queued answer serves the single input prompt each command shows.
    f.prompts.textAnswers.enqueue(answer);
    const NumberItem item = numberItem(member);
    (f.diagnostics.*item.command)();
    QCOMPARE(f.prompts.inputPrompts, QStringList {item.promptAndTitle});
    QTEST((f.port.*item.reading)(), "value");
    // An empty message column means no message at all; otherwise exactly one message is expected,
    // shown with the exclamation icon.
    QCOMPARE(f.prompts.messages, message.isEmpty() ? QStringList() : QStringList {message});
    if (!message.isEmpty())
        QCOMPARE(f.prompts.icons.first(), Icon::Exclamation);
}

void TestPortDiagnostics::parityReplacement_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("replacement");
    // Only the first character of the answer is kept: "#x" gives "#". An empty answer and a cancel
    // both clear the replacement.
    QTest::newRow("first character taken") << std::optional<QString>("#x") << "#";
    QTest::newRow("empty answer clears") << std::optional<QString>("") << "";
    QTest::newRow("cancel clears") << std::optional<QString>() << "";
}

void TestPortDiagnostics::parityReplacement()
{
    QFETCH(std::optional<QString>, answer);
    Fixture f;
    f.prompts.textAnswers.enqueue(answer);
    f.diagnostics.mnuParRep_Click();
    QCOMPARE(f.prompts.inputPrompts,
        QStringList {"Geben Sie das Ersetzungszeichen ein:|Ersetzen bei Paritätsfehler"});
    QTEST(f.port.parityReplace(), "replacement");
    QVERIFY(f.prompts.messages.isEmpty());
}

void TestPortDiagnostics::dtrTogglesTwiceBack()
{
    Fixture f;
    // The starting state is read rather than assumed. Each click returns the new state, so two
    // clicks bring it back.
    const bool first = f.port.dtrEnable();
    QCOMPARE(f.diagnostics.mnuDTREnable_Click(), !first);
    QCOMPARE(f.port.dtrEnable(), !first);
    QCOMPARE(f.diagnostics.mnuDTREnable_Click(), first);
    QCOMPARE(f.port.dtrEnable(), first);
}

void TestPortDiagnostics::dtrRefusedKeepsState()
{
    Fixture f;
    // A fresh port has DTR on, so the refused toggle leaves it on, the click returns that
    // unchanged state, and the refusal is shown.
    f.port.refuse << QStringLiteral("DTREnable");
    QVERIFY(f.diagnostics.mnuDTREnable_Click());
    QVERIFY(f.port.dtrEnable());
    QCOMPARE(f.prompts.messages, QStringList {"DTREnable abgelehnt"});
}

void TestPortDiagnostics::lineStates_data()
{
    // The line index 0, 1 or 2 picks both the fake's flag (cd, cts, dsr) and the matching command
    // in lineStates.
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("text");
    QTest::newRow("CD active") << 0 << true << "CDHolding = True";
    QTest::newRow("CD inactive") << 0 << false << "CDHolding = False";
    QTest::newRow("CTS active") << 1 << true << "CTSHolding = True";
    QTest::newRow("CTS inactive") << 1 << false << "CTSHolding = False";
    QTest::newRow("DSR active") << 2 << true << "DSRHolding = True";
    QTest::newRow("DSR inactive") << 2 << false << "DSRHolding = False";
}

void TestPortDiagnostics::lineStates()
{
    QFETCH(int, line);
    QFETCH(bool, active);
    Fixture f;
    // The port must be open, or the command shows the closed-port warning instead of a state.
    f.port.setPortOpen(true);
    bool *const lines[] = {&f.port.cd, &f.port.cts, &f.port.dsr};
    const Command commands[] = {&PortDiagnostics::mnuHCD_Click, &PortDiagnostics::mnuHCTS_Click,
        &PortDiagnostics::mnuHDSR_Click};
    *lines[line] = active;
    (f.diagnostics.*commands[line])();
    QFETCH(QString, text);
    QCOMPARE(f.prompts.messages, QStringList {text});
    // State reports carry no icon, unlike the closed-port warning.
    QCOMPARE(f.prompts.icons.first(), Icon::None);
}

void TestPortDiagnostics::lineStatesOfClosedPort()
{
    Fixture f;
    // A fresh fixture's port is closed, so asking for CTS shows a warning rather than a state.
    f.diagnostics.mnuHCTS_Click();
    QCOMPARE(f.prompts.messages, QStringList {"Die Schnittstelle ist nicht geöffnet"});
    QCOMPARE(f.prompts.icons.first(), Icon::Exclamation);
}

TELVARIN_TEST_MAIN(TestPortDiagnostics)
#include "tst_portdiagnostics.moc"
