/*
 * Exercises the record decoder, one incoming record at a time: recognition, room-number
 * resolution, duplicate and repeat blocking, choice of memory line, monthly call counting, and
 * what reaches the record list and the monthly files. Each test builds a DecoderFixture, which
 * wires a real Decoder to a CallLedger, DuplicateWindow, ProtocolFiles and RecordList inside a
 * temporary directory, with fakes for the clock, dial-out and prompts. Records come from Rec,
 * which lays fields at the positions compactProfile declares, so the two must change together.
 * Data-driven tests can pass a Setup function that adjusts the fixture before decoding; results
 * are read back from list rows, memory slots, signal spies and file bytes.
 */
#include "config/Settings.h"
#include "intake/CallLedger.h"
#include "intake/CallMemory.h"
#include "intake/Decoder.h"
#include "intake/DuplicateWindow.h"
#include "intake/RecordProfile.h"
#include "journal/CallStatistics.h"
#include "journal/ProtocolFiles.h"
#include "journal/RecordList.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeDialOut.h"
#include "fakes/FakePrompts.h"
#include "support/TestMain.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

using Colour = RecordList::Colour;

// List text expected as the top row when decoding aborts; failurePath also expects it in red,
// exactly once, with one beep.
const QString kFailureLine = QStringLiteral("Datensatz ungültig oder nicht erkannt !");
// Prefix expected on the record line when the room resolves to empty or "0"; such a line is red
// instead of yellow.
const QString kNoRoomPrefix = QStringLiteral("Keine Rufnummer erkannt! --> ");
// Analysis label expected for a blocked repeat with Doppelt_Sperre 3; the leading number follows
// the lock value, as the row with lock 1000 shows.
const QString kRepeatLabel = QStringLiteral("3<-Time! Ruf wurde mehrfach gesendet ... ->");

// One record in the fixture's layout, built field by field (positions from 1):
//   1-2 recognition ("12" unless set), 5-12 room, 14-21 cost centre, 22-33 name,
//   34-42 incoming-call marker, 43-44 month (read only where a test turns the month field on).
class Rec
{
public:
    // Every setter writes only its own slot and returns *this so calls chain; text longer than the
    // slot is cut and shorter text is padded with blanks.
    Rec &recog(const QString &field) { return put(1, 2, field); }
    Rec &room(const QString &field) { return put(5, 8, field); }
    Rec &cost(const QString &field) { return put(14, 8, field); }
    Rec &name(const QString &field) { return put(22, 12, field); }
    Rec &incoming(const QString &field) { return put(34, 9, field); }
    // The month occupies the last two of the 44 characters, so writing it never lengthens the
    // line.
    Rec &month(const QString &field) { return put(43, 2, field); }
    const QString &text() const { return m_text; }

private:
    // Positions are 1-based, hence the -1; leftJustified with truncation yields exactly length
    // characters, so the line length never changes. Example: room("12") puts "12" plus six blanks
    // at indices 4 to 11.
    Rec &put(qsizetype position, qsizetype length, const QString &field)
    {
        m_text.replace(position - 1, length, field.leftJustified(length, u' ', true));
        return *this;
    }

    // Starts as the default recognition "12" plus 42 blanks, 44 characters in all, matching
    // Datensatz_Laenge, so an unmodified Rec is accepted.
    QString m_text = QStringLiteral("12") + QString(42, u' ');
};

// Positions are 1-based and mirror Rec's layout. Units and amount get position 1 with length 0, so
// they are set but cut nothing; failurePath shows that moving either to position 0 makes decoding
// fail.
RecordProfile compactProfile()
{
    RecordProfile p;
    p.Erkennung_Pos = 1;
    p.Erkennung_Len = 2;
    p.Erkennungszeichen = QStringLiteral("12");
    // Position 1 with length 0: the field counts as present but is empty.
    p.Einheiten_ = 1;
    p.Einheiten_E = 0;
    p.Nst_ = 5;
    p.Nst_E = 8;
    p.Kostenstelle_ = 14;
    p.Kostenstelle_E = 8;
    p.Name_ = 22;
    p.Name_E = 12;
    p.Erkenn_ankom_ = 34;
    p.Erkenn_ankom_E = 9;
    // Compared exactly with the incoming field; the recognition test rejects the lower-case
    // spelling.
    p.Ankommend_Z = QStringLiteral("Ankommend");
    p.Betrag_ = 1;
    p.Betrag_E = 0;
    // Equal to the 44 characters Rec always produces.
    p.Datensatz_Laenge = 44;
    // Day, month, year and time fields stay unset: never cut, month from the PC clock.
    return p;
}

// Rooms 1 to 499 are admitted. The maximum has three digits, so the roomNumber rows expect at most
// three digits of the room field to be kept.
Settings compactSettings()
{
    Settings s;
    s.Zimmernr_min = 1;
    s.Zimmernr_max = 499;
    return s;
}

// Builds an expected analysis row: the label padded to 45 columns, then the arrow and the value
// between markers. leftJustified does not truncate here, so a longer label stays whole. Example:
// "NST ->" plus 39 blanks, then "   ---->42<----".
QString analysisLine(const QString &label, const QString &value)
{
    return label.leftJustified(45) + QStringLiteral("   ---->") + value + QStringLiteral("<----");
}

// A decoder wired to fakes and to real protocol files in a temporary program directory.
// The clock stands at 11.12.2026 21:08:13.
struct DecoderFixture
{
    // Declared first because members are initialised in declaration order: protocol and ledger
    // take dir.path() in their initialisers, so the directory must exist first.
    QTemporaryDir dir;
    RecordProfile profile = compactProfile();
    Settings settings = compactSettings();
    TextTable table;
    // The two lines' call memories, handed to the ledger; tests read their slots directly to see
    // where a call was stored.
    CallMemory memory1;
    CallMemory memory2;
    FakeDialOut dialOut;
    // Stands at 11.12.2026 21:08:13 unless a test moves it, which decides the month stamp in file
    // names and the counter caption.
    FakeClock clock;
    // Writes the record file ESPA_MMYYYY.csv in the directory and the new-call file
    // Protokolle/MMYYYY.csv; tests break either by removing the folder or putting a directory in a
    // file's place.
    ProtocolFiles protocol {dir.path(), clock};
    RecordList list;
    // The ledger also writes last_Calls.txt in the directory; callNotOnDiskIsNotAcknowledged
    // blocks that path to make storing fail.
    CallLedger ledger {{dir.path(), memory1, memory2, list, settings, clock}};
    // Tests set Doppelt_Sperre after construction and expect the new value to take effect on the
    // next record.
    DuplicateWindow duplicates {settings};
    FakePrompts prompts;
    CallStatistics statistics;
    // Must be initialised after every member it receives. Tests also change profile and settings
    // after construction (useMonthField, failurePath setups) and expect new_gebsatz to use the
    // current values.
    Decoder decoder {{profile, settings, table, ledger, duplicates, dialOut, protocol, list, clock,
        prompts, statistics}};
    // Raised before each place(), so stored calls get ids 1, 2, 3 and so on.
    CallId lastId = 0;

    // A call already waiting in the line's memory.
    void place(int line, const QString &room) { ledger.memory(line).Ruf_speichern(room, ++lastId); }

    // Protokolle is created here because new-call lines go into it; tests that delete it simulate
    // a failing protocol file. fillMonatsnamen supplies the month names that the counter caption
    // expects, such as "Dezember".
    DecoderFixture()
    {
        QDir(dir.path()).mkdir(QStringLiteral("Protokolle"));
        decoder.fillMonatsnamen();
    }

    // Decodes the text built by r, without keeping it; tests that compare the exact text build it
    // separately.
    DecodeResult decode(const Rec &r) { return decoder.new_gebsatz(r.text()); }

    // Turns on the two-character month field at positions 43 and 44; without it the month comes
    // from the clock.
    void useMonthField()
    {
        profile.Monat_ = 43;
        profile.Monat_E = 2;
    }

    // Entries written "i:key=number".
    void fillTable(const QStringList &entries)
    {
        // Example: "1:Bad=17" gives colon 1 and equals 5, so slot 1 gets key "Bad" (mid(2, 3)) and
        // number "17". The tests use slots 0 to 200, so both tables hold at least 201 entries.
        for (const QString &entry : entries) {
            const qsizetype colon = entry.indexOf(u':');
            const qsizetype equals = entry.indexOf(u'=');
            const auto slot = static_cast<std::size_t>(entry.left(colon).toInt());
            table.Zeichen_Tabelle.at(slot) = entry.mid(colon + 1, equals - colon - 1);
            table.Zahl_Tabelle.at(slot) = entry.mid(equals + 1);
        }
    }

    QString path(const QString &relative) const { return dir.filePath(relative); }

    // A missing file or a directory opens as nothing and yields an empty array, so absent output
    // compares equal to QByteArray().
    QByteArray file(const QString &relative) const
    {
        QFile f(path(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Counts CRLF terminators: a missing file counts 0, and an LF inside a logged record adds no
    // line.
    qsizetype lineCount(const QString &relative) const { return file(relative).count("\r\n"); }

    // Row 0 is the header row (Grid_init keeps only it, overfullList expects it empty), so
    // collecting starts at row 1 and returns all other rows top to bottom.
    QStringList rows() const
    {
        QStringList texts;
        for (int row = 1; row < list.rowCount(); ++row)
            texts << list.text(row);
        return texts;
    }

    // Only names in the program directory itself; the log name carries the month of the previous
    // decoded record, as "12_nicht.log", or none, as "_nicht.log".
    QStringList rejectionLogs() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("*_nicht.log")}, QDir::Files);
    }
};

// Names for the clock's default month, December 2026, as MMYYYY.
const QString kRecordFile = QStringLiteral("ESPA_122026.csv");
const QString kProtocolFile = QStringLiteral("Protokolle/122026.csv");

using Setup = void (*)(DecoderFixture &);

} // namespace

// Lets QTest data columns hold a Setup pointer; the rows turn captureless lambdas into that type
// with unary +.
Q_DECLARE_METATYPE(Setup)

class TestDecoder : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs each test once per row added by the matching _data slot, each time with a fresh
    // DecoderFixture.
    void recognition_data();
    void recognition();
    void rejectedRecordLog_data();
    void rejectedRecordLog();
    void roomNumber_data();
    void roomNumber();
    void analysisLinesOfOneCall_data();
    void analysisLinesOfOneCall();
    void duplicatesAndRepeats_data();
    void duplicatesAndRepeats();
    void recordWithoutRoomIsNotAdmitted_data();
    void recordWithoutRoomIsNotAdmitted();
    void memoryTarget_data();
    void memoryTarget();
    void callCounterFollowsThePcMonth();
    void callNotOnDiskIsNotAcknowledged();
    void protocolFailureNeverCostsACall_data();
    void protocolFailureNeverCostsACall();
    void counterCaption_data();
    void counterCaption();
    void failurePath_data();
    void failurePath();
    void panasonicTurnsTheRecordLineGrey_data();
    void panasonicTurnsTheRecordLineGrey();
    void overfullList_data();
    void overfullList();
    void gridInitKeepsOnlyTheHeaderRow();
    void protocolLineBytes_data();
    void protocolLineBytes();
};

// The rows expect a record to be accepted when its recognition field equals "12" or its incoming
// field equals "Ankommend", compared exactly and case-sensitively.
void TestDecoder::recognition_data()
{
    QTest::addColumn<QString>("recog");
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("recognition field matches") << "12"
                                               << "Abgehend" << true;
    QTest::newRow("incoming field matches") << "99"
                                            << "Ankommend" << true;
    QTest::newRow("both match") << "12"
                                << "Ankommend" << true;
    QTest::newRow("both differ") << "99"
                                 << "Abgehend" << false;
    // Rec pads "1" to "1 ", so the two-character recognition field reads "1 " and does not match
    // "12".
    QTest::newRow("recognition only a prefix") << "1"
                                               << "" << false;
    QTest::newRow("incoming differs in case") << "99"
                                              << "ankommend" << false;
}

void TestDecoder::recognition()
{
    QFETCH(QString, recog);
    QFETCH(QString, incoming);
    QFETCH(bool, accepted);

    DecoderFixture f;
    // Emitted once per record with the cut recognition field, accepted or not.
    QSignalSpy shown(&f.decoder, &Decoder::recognitionFieldShown);
    const QString text = Rec().recog(recog).room("12").incoming(incoming).text();
    const DecodeResult result = f.decoder.new_gebsatz(text);

    QCOMPARE(shown.size(), 1);
    // The field is cut at its full length of 2, so "1" shows as "1 ".
    QCOMPARE(shown.at(0).at(0).toString(), recog.leftJustified(2));
    QCOMPARE(result.Satz_verarbeitet, accepted);
    QCOMPARE(result.Erkennung_gesehen, accepted);
    QCOMPARE(f.prompts.beeps, 0);
    if (accepted) {
        // An accepted record is shown with one leading blank and in yellow, room 12 lands in the
        // first slot of memory 1, and the record file gets one line.
        QCOMPARE(f.list.text(1), u' ' + text);
        QCOMPARE(f.list.colour(1), Colour::Yellow);
        QCOMPARE(f.memory1.Rufspeicher(0), QStringLiteral("12"));
        QCOMPARE(f.lineCount(kRecordFile), 1);
        QVERIFY(f.rejectionLogs().isEmpty());
    } else {
        // A rejected record is shown as it came, in grey, as the only row; no call is stored,
        // nothing is dialled, neither monthly file exists, and only the rejection log holds its
        // Latin-1 bytes plus CRLF.
        QCOMPARE(f.rows(), QStringList {text});
        QCOMPARE(f.list.colour(1), Colour::Grey);
        QCOMPARE(f.memory1.Rufspeicher(0), QString());
        QVERIFY(f.dialOut.calls.isEmpty());
        QVERIFY(!QFileInfo::exists(f.path(kRecordFile)));
        QVERIFY(!QFileInfo::exists(f.path(kProtocolFile)));
        QCOMPARE(f.file(QStringLiteral("_nicht.log")), text.toLatin1() + "\r\n");
    }
}

// previous: "-" = no record decoded before, "pc" = one decoded with the month from the PC
// clock, otherwise the month field of the record decoded before.
void TestDecoder::rejectedRecordLog_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("rejected");
    QTest::addColumn<QString>("logName");
    QTest::addColumn<QByteArray>("content");

    // Recognition 99 gets this record rejected while its own month field reads 07; the row expects
    // the log to be named after the previous record's month, 03.
    const QString withMonth = Rec().recog("99").month("07").text();

    // The rows expect texts of five characters or fewer to stay out of the log, while six
    // characters are logged.
    QTest::newRow("five characters are not logged") << "-"
                                                    << "99abc"
                                                    << "" << QByteArray();
    QTest::newRow("six characters, nothing decoded yet")
        << "-"
        << "99abcd"
        << "_nicht.log" << QByteArray("99abcd\r\n");
    // "\n99abc" has six characters; only an LF at the very start is written as a blank, while the
    // list shows the original text.
    QTest::newRow("leading LF becomes a blank") << "-"
                                                << "\n99abc"
                                                << "_nicht.log" << QByteArray(" 99abc\r\n");
    QTest::newRow("LF further on stays") << "-"
                                         << "99a\nbc"
                                         << "_nicht.log" << QByteArray("99a\nbc\r\n");
    // Characters above 0x7F are written as single Latin-1 bytes, one byte per character.
    QTest::newRow("high characters one byte each")
        << "-" << QString::fromLatin1("99\xe4\xdf\xfc!") << "_nicht.log"
        << QByteArray("99\xe4\xdf\xfc!\r\n");
    // The previous record took its month from the clock, December, so the log name starts with
    // "12".
    QTest::newRow("month of the previous record from the PC clock")
        << "pc"
        << "99abcdef"
        << "12_nicht.log" << QByteArray("99abcdef\r\n");
    QTest::newRow("month of the previous record, not of the rejected one")
        << "3" << withMonth << "03_nicht.log" << withMonth.toLatin1() + "\r\n";
    // A previous month field without digits gives the prefix "00".
    QTest::newRow("previous month field without a number")
        << "ab"
        << "99abcdef"
        << "00_nicht.log" << QByteArray("99abcdef\r\n");
}

void TestDecoder::rejectedRecordLog()
{
    QFETCH(QString, previous);
    QFETCH(QString, rejected);
    QFETCH(QString, logName);
    QFETCH(QByteArray, content);

    DecoderFixture f;
    // For any previous value but "-", one valid record with room 12 is decoded first; for "pc" the
    // month field stays off and month("") only writes blanks there.
    if (previous != QLatin1String("-")) {
        if (previous != QLatin1String("pc"))
            f.useMonthField();
        const QString month = previous == QLatin1String("pc") ? QString() : previous;
        // Rec pads "3" to "3 ", which the expected "03_nicht.log" shows being read as month 3.
        QVERIFY(f.decode(Rec().room("12").month(month)).Satz_verarbeitet);
    }
    const DecodeResult result = f.decoder.new_gebsatz(rejected);

    QVERIFY(!result.Satz_verarbeitet);
    QCOMPARE(f.prompts.beeps, 0);
    // The rejected record stands in row 1, above the previous record's lines, so the newest line
    // is placed on top.
    QCOMPARE(f.list.text(1), rejected);
    QCOMPARE(f.list.colour(1), Colour::Grey);
    QCOMPARE(f.rejectionLogs(), logName.isEmpty() ? QStringList() : QStringList {logName});
    if (!logName.isEmpty())
        QCOMPARE(f.file(logName), content);
}

// table entries are written "i:key=number".
void TestDecoder::roomNumber_data()
{
    // Each row sets the room range and Null_vorne, fills the record's room, name and cost-centre
    // fields and the text table, and gives the expected nst_zahl and whether the call is admitted.
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("nullVorne");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QString>("nst");
    QTest::addColumn<bool>("admitted");

    const QStringList none;
    const QStringList bad17 {"1:Bad=17"};

    // Digits of the room field.
    QTest::newRow("digits cut to those of the maximum, zeros dropped")
        << 1 << 499 << 0 << "ab. 0123"
        << ""
        << "" << none << "12" << true;
    // "ab. 0123" yields the digits "0123", cut to the three digits of 499 as "012"; with zeros
    // kept that is the result, with zeros dropped (row above) it becomes "12". Cutting therefore
    // comes before dropping zeros.
    QTest::newRow("digits cut to those of the maximum, zeros kept") << 1 << 499 << 1 << "ab. 0123"
                                                                    << ""
                                                                    << "" << none << "012" << true;
    // A five-digit maximum keeps all four digits of "1-2-3-4" and drops the dashes, giving 1234.
    QTest::newRow("all digits under a five-digit maximum") << 1 << 20000 << 0 << "1-2-3-4"
                                                           << ""
                                                           << "" << none << "1234" << true;
    // With zeros kept, "0007" is replaced by a matching table entry although 7 lies in range.
    QTest::newRow("0007 zeros kept, through the table")
        << 1 << 9999 << 1 << "0007"
        << "Bad"
        << "" << QStringList {"1:Bad=250"} << "250" << true;
    // Without a table match, "0007" is kept as written and admitted.
    QTest::newRow("0007 zeros kept, no match keeps the digits") << 1 << 9999 << 1 << "0007"
                                                                << ""
                                                                << "" << none << "0007" << true;
    // With zeros dropped, "0007" reads as room 7 and the matching table entry is ignored.
    QTest::newRow("0007 zeros dropped is room 7") << 1 << 9999 << 0 << "0007"
                                                  << "Bad"
                                                  << "" << QStringList {"1:Bad=250"} << "7" << true;
    // A room in range with zeros dropped wins over a matching table entry.
    QTest::newRow("in range, table not consulted")
        << 1 << 499 << 0 << "42"
        << "Bad"
        << "" << QStringList {"1:Bad=250"} << "42" << true;

    // Range.
    QTest::newRow("room 1") << 1 << 499 << 0 << "1"
                            << ""
                            << "" << none << "1" << true;
    // Both bounds are inclusive: 10 and 499 are admitted when the range is 10 to 499.
    QTest::newRow("smallest room") << 10 << 499 << 0 << "10"
                                   << ""
                                   << "" << none << "10" << true;
    QTest::newRow("largest room") << 10 << 499 << 0 << "499"
                                  << ""
                                  << "" << none << "499" << true;
    // Out of range with no table match: nst_zahl keeps the digits, the record counts as processed,
    // but no call is admitted.
    QTest::newRow("below minimum, unresolved") << 10 << 499 << 0 << "9"
                                               << ""
                                               << "" << none << "9" << false;
    QTest::newRow("above maximum, unresolved") << 10 << 499 << 0 << "500"
                                               << ""
                                               << "" << none << "500" << false;
    // 10000 and 12345 are refused although they lie within 1 to 20000, while 9999 is admitted, so
    // the rows expect room numbers of five digits never to be admitted.
    QTest::newRow("10000 never admitted") << 1 << 20000 << 0 << "10000"
                                          << ""
                                          << "" << none << "10000" << false;
    QTest::newRow("above 10000 never admitted") << 1 << 20000 << 0 << "12345"
                                                << ""
                                                << "" << none << "12345" << false;
    QTest::newRow("9999 under a five-digit maximum") << 1 << 20000 << 0 << "9999"
                                                     << ""
                                                     << "" << none << "9999" << true;

    // Text table.
    QTest::newRow("above maximum, key in the name") << 1 << 499 << 0 << "600"
                                                    << "Bad"
                                                    << "" << bad17 << "17" << true;
    // A key is also looked for in the cost-centre field.
    QTest::newRow("above maximum, key in the cost centre") << 1 << 499 << 0 << "600"
                                                           << ""
                                                           << "Bad" << bad17 << "17" << true;
    // A number taken from the table is checked against the range like a room from digits: 600
    // exceeds 499.
    QTest::newRow("table number above maximum")
        << 1 << 499 << 0 << ""
        << "Bad"
        << "" << QStringList {"1:Bad=600"} << "600" << false;
    // The table number is used as written, leading zero included.
    QTest::newRow("table number kept as written")
        << 1 << 499 << 0 << ""
        << "Bad"
        << "" << QStringList {"1:Bad=017"} << "017" << true;
    // Name matches entry 1 and cost centre matches entry 2; the higher entry wins whichever field
    // it is found in, as the next row shows with the entries swapped.
    QTest::newRow("last matching entry wins")
        << 1 << 499 << 0 << ""
        << "Bad"
        << "Flur" << QStringList {"1:Bad=17", "2:Flur=33"} << "33" << true;
    QTest::newRow("last matching entry wins over the name")
        << 1 << 499 << 0 << ""
        << "Bad"
        << "Flur" << QStringList {"1:Flur=33", "2:Bad=17"} << "17" << true;
    // Entry 0 is never searched, so with no digits and zeros dropped the room falls back to "0".
    QTest::newRow("entry 0 never consulted") << 1 << 499 << 0 << ""
                                             << "Bad"
                                             << "" << QStringList {"0:Bad=17"} << "0" << false;
    // The search reaches entry 200.
    QTest::newRow("entry 200 consulted") << 1 << 499 << 0 << ""
                                         << "Bad"
                                         << "" << QStringList {"200:Bad=17"} << "17" << true;
    // An entry whose number is 0 is passed over, so the earlier entry with 17 stands.
    QTest::newRow("entry with number 0 skipped")
        << 1 << 499 << 0 << ""
        << "Bad"
        << "" << QStringList {"1:Bad=17", "2:Bad=0"} << "17" << true;
    // Entries with a negative number, a non-numeric number or an empty key are passed over like
    // entry 0.
    QTest::newRow("entry with negative number skipped")
        << 1 << 499 << 0 << ""
        << "Bad"
        << "" << QStringList {"1:Bad=-5"} << "0" << false;
    QTest::newRow("entry with number text skipped")
        << 1 << 499 << 0 << ""
        << "Bad"
        << "" << QStringList {"1:Bad=x3"} << "0" << false;
    QTest::newRow("entry with empty key skipped") << 1 << 499 << 0 << ""
                                                  << "Bad"
                                                  << "" << QStringList {"1:=17"} << "0" << false;

    // No room at all.
    QTest::newRow("no digits, no match, zeros dropped") << 1 << 499 << 0 << "abc"
                                                        << ""
                                                        << "" << bad17 << "0" << false;
    // Without digits, zeros kept gives an empty room, zeros dropped gives "0"; both count as no
    // room.
    QTest::newRow("no digits, no match, zeros kept") << 1 << 499 << 1 << "abc"
                                                     << ""
                                                     << "" << bad17 << "" << false;

    // Name cuts before the lookup.
    QTest::newRow("name ends two before '..'") << 1 << 499 << 0 << ""
                                               << "Bad..x"
                                               << "" << bad17 << "0" << false;
    // The name is cut to end two characters before "..": "Bad..x" keeps "Ba" and misses the key,
    // "Bad ..x" keeps "Bad" and matches.
    QTest::newRow("name keeps what stands before ' ..'") << 1 << 499 << 0 << ""
                                                         << "Bad ..x"
                                                         << "" << bad17 << "17" << true;
    // With ".." at index 0 nothing stands before it, so the name is empty.
    QTest::newRow("'..' at the start empties the name") << 1 << 499 << 0 << ""
                                                        << "..Bad"
                                                        << "" << bad17 << "0" << false;
    // The name is cut after the first of three blanks, so "Bad   x" becomes "Bad " and matches the
    // key "Bad " with its blank.
    QTest::newRow("name ends after the first of three blanks")
        << 1 << 499 << 0 << ""
        << "Bad   x"
        << "" << QStringList {"1:Bad =17"} << "17" << true;
    // Cutting at three blanks leaves "Ab ", so "Bad" after them is never seen.
    QTest::newRow("text after three blanks cut off") << 1 << 499 << 0 << ""
                                                     << "Ab   Bad"
                                                     << "" << bad17 << "0" << false;
    // Three blanks at the very start do not cut the name, so "Bad" behind them is still found.
    QTest::newRow("three blanks at the start keep the name") << 1 << 499 << 0 << ""
                                                             << "   Bad"
                                                             << "" << bad17 << "17" << true;
    // The cost centre is not cut at "..": "..Bad" in that field still matches "Bad", so keys are
    // found where they occur inside the field.
    QTest::newRow("cost centre not cut") << 1 << 499 << 0 << ""
                                         << ""
                                         << "..Bad" << bad17 << "17" << true;
}

void TestDecoder::roomNumber()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, nullVorne);
    QFETCH(QString, room);
    QFETCH(QString, name);
    QFETCH(QString, cost);
    QFETCH(QStringList, table);
    QFETCH(QString, nst);
    QFETCH(bool, admitted);

    DecoderFixture f;
    // Settings are changed after the fixture is built; the decoder is expected to use them on the
    // next record.
    f.settings.Zimmernr_min = static_cast<qint16>(min);
    f.settings.Zimmernr_max = static_cast<qint16>(max);
    f.settings.Null_vorne = static_cast<qint16>(nullVorne);
    f.fillTable(table);
    const QString text = Rec().room(room).cost(cost).name(name).text();
    const DecodeResult result = f.decoder.new_gebsatz(text);

    // nst_zahl holds the resolved room text even when the call is not admitted.
    QCOMPARE(f.decoder.nst_zahl(), nst);
    // Every row counts as processed; only Erkennung_gesehen tells whether the call was admitted.
    QVERIFY(result.Satz_verarbeitet);
    QCOMPARE(result.Erkennung_gesehen, admitted);
    QCOMPARE(f.memory1.Rufspeicher(0), admitted ? nst : QString());
    // Only an admitted call writes a protocol line, while the record file gets a line in every
    // row.
    QCOMPARE(f.lineCount(kProtocolFile), admitted ? 1 : 0);
    QCOMPARE(f.lineCount(kRecordFile), 1);
    // Empty and "0" both mean no room, which gives the prefixed red line.
    const bool noRoom = nst.isEmpty() || nst == QLatin1String("0");
    QCOMPARE(f.list.text(1), (noRoom ? kNoRoomPrefix : QStringLiteral(" ")) + text);
    QCOMPARE(f.list.colour(1), noRoom ? Colour::Red : Colour::Yellow);
}

void TestDecoder::analysisLinesOfOneCall_data()
{
    QTest::addColumn<QString>("room");
    QTest::addColumn<QStringList>("analysis");

    // A room in range adds three analysis lines: the new call, the resolved NST, and the room
    // field as cut, eight characters with padding.
    QTest::newRow("room in range")
        << "42"
        << QStringList {analysisLine("Neuer Ruf.. ->", "42"), analysisLine("NST ->", "42"),
               analysisLine("Zimmernr. (Pos.5,8) : ", "42      ")};
    // Through the table, an extra "NST aus Text" line shows the table number 17, the "NST" line
    // still shows the digits 600, and the new-call line uses 17.
    QTest::newRow("room through the table")
        << "600"
        << QStringList {analysisLine("Neuer Ruf.. ->", "17"), analysisLine("NST aus Text ->", "17"),
               analysisLine("NST ->", "600"), analysisLine("Zimmernr. (Pos.5,8) : ", "600     ")};
}

void TestDecoder::analysisLinesOfOneCall()
{
    QFETCH(QString, room);
    QFETCH(QStringList, analysis);

    DecoderFixture f;
    f.fillTable({QStringLiteral("1:Bad=17")});
    const QString text = Rec().room(room).name("Bad").text();
    f.decoder.new_gebsatz(text);

    // The record line stands on top with the analysis lines below it in the listed order; every
    // analysis line is grey.
    QCOMPARE(f.rows(), QStringList {u' ' + text} + analysis);
    QCOMPARE(f.list.colour(1), Colour::Yellow);
    for (int row = 2; row < f.list.rowCount(); ++row)
        QCOMPARE(f.list.colour(row), Colour::Grey);
}

void TestDecoder::duplicatesAndRepeats_data()
{
    QTest::addColumn<QStringList>("memory1");
    QTest::addColumn<QStringList>("memory2");
    QTest::addColumn<QString>("lastCall");
    QTest::addColumn<int>("lock");
    QTest::addColumn<bool>("admitted");
    QTest::addColumn<QString>("repeatLabel");

    const QStringList none;
    // Nine other rooms come first, so 12 sits in the tenth slot; the duplicate check must search
    // at least ten slots.
    QStringList full;
    for (int room = 101; room <= 109; ++room)
        full << QString::number(room);
    full << QStringLiteral("12");

    // Memory 1 already holds 12, so the call is a duplicate and not admitted.
    QTest::newRow("room already in memory 1")
        << QStringList {"12"} << none << "" << 0 << false << "";
    // "012" in memory counts as the same room as "12", so leading zeros do not matter in the
    // duplicate check.
    QTest::newRow("memory 1 holds it with a leading zero")
        << QStringList {"012"} << none << "" << 0 << false << "";
    QTest::newRow("memory 1 holds it in its tenth slot") << full << none << "" << 0 << false << "";
    // 120, 2 and 1 contain the digits of 12 but are other rooms; the call is admitted and
    // appended.
    QTest::newRow("memory 1 holds other rooms")
        << QStringList {"120", "2", "1"} << none << "" << 0 << true << "";
    // The duplicate check covers memory 2 as well.
    QTest::newRow("room only in memory 2") << none << QStringList {"12"} << "" << 0 << false << "";
    // The last ended call was 12 and Doppelt_Sperre is 3, so the record counts as a repeat and is
    // blocked with the repeat label.
    QTest::newRow("repeat of the last call while locked")
        << none << none << "12" << 3 << false << kRepeatLabel;
    // With lock 0 a repeat of the last call is admitted.
    QTest::newRow("repeat of the last call, lock off") << none << none << "12" << 0 << true << "";
    // "012" as last call does not block "12", so unlike the duplicate check the repeat check
    // compares the text.
    QTest::newRow("last call differs by a leading zero")
        << none << none << "012" << 3 << true << "";
    // When a record is both duplicate and repeat, the repeat label is still shown.
    QTest::newRow("repeat and duplicate both")
        << QStringList {"12"} << none << "12" << 3 << false << kRepeatLabel;
    // The label for lock 1000 is wider than the 45-column label width and stays whole.
    QTest::newRow("label longer than the column kept whole")
        << none << none << "12" << 1000 << false
        << "1000<-Time! Ruf wurde mehrfach gesendet ... ->";
}

void TestDecoder::duplicatesAndRepeats()
{
    QFETCH(QStringList, memory1);
    QFETCH(QStringList, memory2);
    QFETCH(QString, lastCall);
    QFETCH(int, lock);
    QFETCH(bool, admitted);
    QFETCH(QString, repeatLabel);

    DecoderFixture f;
    // Calls are placed with rising ids before the record is decoded.
    for (const QString &room : memory1)
        f.place(1, room);
    for (const QString &room : memory2)
        f.place(2, room);
    // Records the last ended call; most rows pass an empty string.
    f.duplicates.callEnded(lastCall, false);
    f.settings.Doppelt_Sperre = static_cast<qint16>(lock);
    QSignalSpy counts(&f.decoder, &Decoder::callCountChanged);
    const QString text = Rec().room("12").text();
    const DecodeResult result = f.decoder.new_gebsatz(text);

    QVERIFY(result.Satz_verarbeitet);
    QCOMPARE(result.Erkennung_gesehen, admitted);
    QCOMPARE(f.list.text(1), u' ' + text);
    QCOMPARE(f.list.colour(1), Colour::Yellow);
    QCOMPARE(f.lineCount(kRecordFile), 1);
    QCOMPARE(f.rows().contains(analysisLine("Neuer Ruf.. ->", "12")), admitted);
    QCOMPARE(f.lineCount(kProtocolFile), admitted ? 1 : 0);
    QCOMPARE(f.dialOut.calls, admitted ? QStringList {"call_now"} : QStringList());
    QCOMPARE(counts.size(), admitted ? 1 : 0);
    QCOMPARE(f.decoder.Ruf_Zaehler(), admitted ? 1 : 0);
    QCOMPARE(f.statistics.total(1, CallStatistics::Event::Admitted), admitted ? 1u : 0u);
    QCOMPARE(f.statistics.total(2, CallStatistics::Event::Admitted), 0u);

    // An admitted room goes after the rooms already there, and memory 2 stays as placed.
    QStringList expected1 = memory1;
    if (admitted)
        expected1 << QStringLiteral("12");
    QStringList slots1, slots2;
    // Collects only occupied slots, in slot order, for comparison with the placed lists.
    for (int slot = 0; slot < CallMemory::kSlots; ++slot) {
        if (!f.memory1.Rufspeicher(slot).isEmpty())
            slots1 << f.memory1.Rufspeicher(slot);
        if (!f.memory2.Rufspeicher(slot).isEmpty())
            slots2 << f.memory2.Rufspeicher(slot);
    }
    QCOMPARE(slots1, expected1);
    QCOMPARE(slots2, memory2);

    // Repeat lines are found by the marker text shared by every repeat label.
    QStringList repeatLines;
    for (const QString &row : f.rows()) {
        if (row.contains(QLatin1String("<-Time!")))
            repeatLines << row;
    }
    QCOMPARE(repeatLines,
        repeatLabel.isEmpty() ? QStringList() : QStringList {analysisLine(repeatLabel, "12")});
}

// A record without a room number never reaches the admission, so it can be neither a
// duplicate nor a repeat, even of a last call that reads the same.
void TestDecoder::recordWithoutRoomIsNotAdmitted_data()
{
    QTest::addColumn<int>("nullVorne");
    QTest::addColumn<QString>("lastCall");
    QTest::addColumn<QString>("nst");

    // Zeros dropped resolve "Bett" to "0" and the last call is also "0", yet nothing is blocked or
    // admitted.
    QTest::newRow("zeros dropped") << 0 << "0"
                                   << "0";
    // Zeros kept resolve to an empty room, matched here by an empty last call.
    QTest::newRow("zeros kept") << 1 << ""
                                << "";
}

void TestDecoder::recordWithoutRoomIsNotAdmitted()
{
    QFETCH(int, nullVorne);
    QFETCH(QString, lastCall);
    QFETCH(QString, nst);

    DecoderFixture f;
    f.settings.Null_vorne = static_cast<qint16>(nullVorne);
    f.settings.Doppelt_Sperre = 3;
    f.duplicates.callEnded(lastCall, false);
    // "Bett" has no digits and no table is filled, so no room results.
    const QString text = Rec().room("Bett").text();
    const DecodeResult result = f.decoder.new_gebsatz(text);

    QVERIFY(result.Satz_verarbeitet);
    QVERIFY(!result.Erkennung_gesehen);
    // Only the red prefixed record line and the three resolution lines appear; there is no
    // new-call or repeat line.
    QCOMPARE(f.rows(),
        (QStringList {kNoRoomPrefix + text, analysisLine("NST aus Text ->", nst),
            analysisLine("NST ->", nst), analysisLine("Zimmernr. (Pos.5,8) : ", "Bett    ")}));
    QCOMPARE(f.list.colour(1), Colour::Red);
    QVERIFY(f.dialOut.calls.isEmpty());
    QCOMPARE(f.decoder.Ruf_Zaehler(), 0);
    QCOMPARE(f.lineCount(kRecordFile), 1);
    QVERIFY(!QFileInfo::exists(f.path(kProtocolFile)));
}

void TestDecoder::memoryTarget_data()
{
    QTest::addColumn<QString>("activeCall1");
    QTest::addColumn<int>("msn2");
    QTest::addColumn<int>("target");

    QTest::newRow("line 1 idle") << "" << 0 << 1;
    QTest::newRow("line 1 idle, line 2 set up") << "" << 5 << 1;
    QTest::newRow("line 1 busy, no line 2") << "55" << 0 << 1;
    QTest::newRow("line 1 busy, negative line-2 MSN") << "55" << -1 << 1;
    QTest::newRow("line 1 busy, line 2 set up") << "55" << 5 << 2;
}

void TestDecoder::memoryTarget()
{
    QFETCH(QString, activeCall1);
    QFETCH(int, msn2);
    QFETCH(int, target);

    DecoderFixture f;
    f.dialOut.setRinging1(!(activeCall1).isEmpty());
    f.settings.MSN2 = static_cast<qint16>(msn2);
    f.dialOut.availability.line2Configured = msn2 > 0;
    const DecodeResult result = f.decode(Rec().room("12"));

    QVERIFY(result.Satz_verarbeitet);
    QVERIFY(result.Erkennung_gesehen);
    QCOMPARE(f.memory1.Rufspeicher(0), target == 1 ? QStringLiteral("12") : QString());
    QCOMPARE(f.memory2.Rufspeicher(0), target == 2 ? QStringLiteral("12") : QString());
    QCOMPARE(f.statistics.total(1, CallStatistics::Event::Admitted), target == 1 ? 1u : 0u);
    QCOMPARE(f.statistics.total(2, CallStatistics::Event::Admitted), target == 2 ? 1u : 0u);
    // Line 1 is started only while it is idle; nothing here starts line 2.
    QCOMPARE(f.dialOut.calls, activeCall1.isEmpty() ? QStringList {"call_now"} : QStringList());
    // The protocol line is written whichever memory takes the call.
    QCOMPARE(f.lineCount(kProtocolFile), 1);
}

void TestDecoder::callCounterFollowsThePcMonth()
{
    DecoderFixture f;
    QSignalSpy captions(&f.decoder, &Decoder::counterCaptionChanged);
    QSignalSpy counts(&f.decoder, &Decoder::callCountChanged);
    // Returns the first argument of the spy's latest emission as text.
    const auto lastOf = [](const QSignalSpy &spy) { return spy.last().at(0).toString(); };

    f.decode(Rec().room("12"));
    f.decode(Rec().room("13"));
    f.decode(Rec().room("12")); // duplicate: not counted
    QCOMPARE(f.decoder.Ruf_Zaehler(), 2);
    QCOMPARE(counts.size(), 2);
    QCOMPARE(lastOf(counts), QStringLiteral("2"));
    // The caption is emitted once per counted call, here twice, each time with the December name.
    QCOMPARE(captions.size(), 2);
    QCOMPARE(lastOf(captions), QStringLiteral("Rufzähler Dezember"));

    // Moving the clock into January resets the counter, so the next call counts as 1.
    f.clock.current = QDateTime(QDate(2027, 1, 2), QTime(0, 0, 5));
    f.decode(Rec().room("14"));
    QCOMPARE(f.decoder.Ruf_Zaehler(), 1);
    QCOMPARE(lastOf(counts), QStringLiteral("1"));
    QCOMPARE(lastOf(captions), QStringLiteral("Rufzähler Januar"));
    // Each month's new-call lines went to the file of that month.
    QCOMPARE(f.lineCount(kProtocolFile), 2);
    QCOMPARE(f.lineCount(QStringLiteral("Protokolle/012027.csv")), 1);
    // December's record file holds all three records, the duplicate included.
    QCOMPARE(f.lineCount(kRecordFile), 3);
    QCOMPARE(f.lineCount(QStringLiteral("ESPA_012027.csv")), 1);

    // Only the month number counts: January of the next year goes on counting.
    f.clock.current = QDateTime(QDate(2028, 1, 20), QTime(9, 0, 0));
    f.decode(Rec().room("15"));
    // From January 2027 to January 2028 the month number stays 1, so the counter goes on from 1 to
    // 2.
    QCOMPARE(f.decoder.Ruf_Zaehler(), 2);
}

// A call whose memory file cannot be written is kept and dialled, but its record is not
// acknowledged; the nurse-call system's repetition is acknowledged once the call is on disk.
void TestDecoder::callNotOnDiskIsNotAcknowledged()
{
    DecoderFixture f;
    const QString file = f.path(QStringLiteral("last_Calls.txt"));
    // A directory at the memory file's path makes writing the memory fail.
    QVERIFY(QDir().mkdir(file));
    // The call is still stored in slot 0 and dialled once, and an analysis line names the file
    // path, but the record does not count as processed.
    QVERIFY(!f.decode(Rec().room("12")).Satz_verarbeitet);
    QCOMPARE(f.memory1.Rufspeicher(0), QStringLiteral("12"));
    QCOMPARE(f.dialOut.calls, QStringList {"call_now"});
    QVERIFY(
        f.rows().contains(analysisLine(QStringLiteral("Rufspeicher nicht gespeichert: "), file)));

    // The same record again while the file is still blocked is again not processed.
    QVERIFY(!f.decode(Rec().room("12")).Satz_verarbeitet);
    QVERIFY(QDir().rmdir(file));
    // Once the directory is gone, the same record is processed and memory 1 still holds a single
    // call.
    QVERIFY(f.decode(Rec().room("12")).Satz_verarbeitet);
    QCOMPARE(f.memory1.occupiedSlots(), 1);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file now starts with the quoted room and a 0 field.
    QVERIFY(saved.readAll().startsWith("\"12\",0,"));
}

void TestDecoder::protocolFailureNeverCostsACall_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("file");

    // Unary + turns the captureless lambda into a Setup pointer; the second column is the word
    // expected in the "Schreibfehler ...-Datei ->" analysis label.
    QTest::newRow("protocol folder missing") << +[](DecoderFixture &f) {
        QDir(f.path(QStringLiteral("Protokolle"))).removeRecursively();
    } << "Protokoll";
    // A directory named like the record file keeps that file from being opened.
    QTest::newRow("record file cannot be opened")
        << +[](DecoderFixture &f) { QDir(f.dir.path()).mkdir(kRecordFile); } << "ESPA";
}

// A protocol file that does not take its line is told in the record list; the call is stored,
// line 1 starts, the record counts as processed (so it is acknowledged), and the calls go on
// being counted.
void TestDecoder::protocolFailureNeverCostsACall()
{
    QFETCH(Setup, setup);
    QFETCH(QString, file);

    DecoderFixture f;
    setup(f);
    // Two different rooms, each admitted despite the write failure.
    for (const QString &room : {QStringLiteral("12"), QStringLiteral("13")}) {
        const DecodeResult result = f.decode(Rec().room(room));
        QVERIFY(result.Satz_verarbeitet);
        QVERIFY(result.Erkennung_gesehen);
        QVERIFY(f.rows().contains(analysisLine(
            QStringLiteral("Schreibfehler ") + file + QStringLiteral("-Datei ->"), room)));
    }
    QCOMPARE(f.memory1.Rufspeicher(0), QStringLiteral("12"));
    QCOMPARE(f.memory1.Rufspeicher(1), QStringLiteral("13"));
    QCOMPARE(f.dialOut.calls, (QStringList {"call_now", "call_now"}));
    QCOMPARE(f.decoder.Ruf_Zaehler(), 2);
    // A protocol write failure gives no beep.
    QCOMPARE(f.prompts.beeps, 0);
    // The second record of the same room is a duplicate, not a second call.
    f.decode(Rec().room("12"));
    // The duplicate of 12 adds no slot, so two calls stay stored.
    QCOMPARE(f.memory1.occupiedSlots(), 2);
}

// month: the record's month field, "-" for a profile without one (PC month).
void TestDecoder::counterCaption_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("monatN");

    // "-" leaves the month field off, so the caption and Monat_n come from the clock's December.
    QTest::newRow("PC month") << "-"
                              << "Rufzähler Dezember"
                              << "12";
    QTest::newRow("record month") << "03"
                                  << "Rufzähler März"
                                  << "03";
    // " 7" is read as month 7: caption Juli, Monat_n "07".
    QTest::newRow("blank and one digit") << " 7"
                                         << "Rufzähler Juli"
                                         << "07";
    QTest::newRow("record month 12") << "12"
                                     << "Rufzähler Dezember"
                                     << "12";
    // Month 0 gives an empty month name in the caption but still counts the call; Monat_n stays
    // "00".
    QTest::newRow("record month 0") << "00"
                                    << "Rufzähler "
                                    << "00";
    // A month field without digits is treated like month 0.
    QTest::newRow("no number") << "ab"
                               << "Rufzähler "
                               << "00";
}

void TestDecoder::counterCaption()
{
    QFETCH(QString, month);
    QFETCH(QString, caption);
    QFETCH(QString, monatN);

    DecoderFixture f;
    // For "-" the record still gets "- " at positions 43 and 44, but the field is not read.
    if (month != QLatin1String("-"))
        f.useMonthField();
    QSignalSpy captions(&f.decoder, &Decoder::counterCaptionChanged);
    QSignalSpy counts(&f.decoder, &Decoder::callCountChanged);
    const DecodeResult result = f.decode(Rec().room("12").month(month));

    QVERIFY(result.Satz_verarbeitet);
    // Monat_n is always two digits, zero-padded.
    QCOMPARE(f.decoder.Monat_n(), monatN);
    QCOMPARE(captions.size(), 1);
    QCOMPARE(captions.at(0).at(0).toString(), caption);
    QCOMPARE(counts.size(), 1);
    // The counter starts at 1 and is emitted as text.
    QCOMPARE(counts.at(0).at(0).toString(), QStringLiteral("1"));
}

void TestDecoder::failurePath_data()
{
    // fails means decoding aborts with the failure line and a beep; stored, callNow, recordLine,
    // newCallLine and counted tell what was already done when it aborted.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("recog");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("month");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("callNow");
    QTest::addColumn<bool>("recordLine");
    QTest::addColumn<bool>("newCallLine");
    QTest::addColumn<bool>("counted");

    // Profile positions below 1 for fields that are cut.
    QTest::newRow("recognition position 0")
        << +[](DecoderFixture &f) { f.profile.Erkennung_Pos = 0; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    // A record that would be rejected still fails with recognition position 0, so that field is
    // cut before the record is judged.
    QTest::newRow("recognition position 0, record to be rejected")
        << +[](DecoderFixture &f) { f.profile.Erkennung_Pos = 0; } << "99"
        << "12"
        << "" << true << false << false << false << false << false;
    // Units position 0 fails just like recognition position 0.
    QTest::newRow("units position 0")
        << +[](DecoderFixture &f) { f.profile.Einheiten_ = 0; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    // reset() leaves the incoming position unset, which also fails.
    QTest::newRow("incoming position unset")
        << +[](DecoderFixture &f) { f.profile.Erkenn_ankom_.reset(); } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    QTest::newRow("room position 0") << +[](DecoderFixture &f) { f.profile.Nst_ = 0; } << "12"
                                     << "12"
                                     << "" << true << false << false << false << false << false;
    // With room position 0, a record rejected on recognition does not fail: the room field is cut
    // only for accepted records.
    QTest::newRow("room position 0, record rejected")
        << +[](DecoderFixture &f) { f.profile.Nst_ = 0; } << "99"
        << "12"
        << "" << false << false << false << false << false << false;
    // A negative length fails like a position of 0.
    QTest::newRow("negative room length")
        << +[](DecoderFixture &f) { f.profile.Nst_E = -1; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    QTest::newRow("name position 0") << +[](DecoderFixture &f) { f.profile.Name_ = 0; } << "12"
                                     << "12"
                                     << "" << true << false << false << false << false << false;
    QTest::newRow("cost-centre position 0")
        << +[](DecoderFixture &f) { f.profile.Kostenstelle_ = 0; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    QTest::newRow("amount position 0") << +[](DecoderFixture &f) { f.profile.Betrag_ = 0; } << "12"
                                       << "12"
                                       << "" << true << false << false << false << false << false;
    // The day position stays unset while its length is 2; the combination fails. With both unset,
    // as in compactProfile, nothing is cut.
    QTest::newRow("day position 0 with a length")
        << +[](DecoderFixture &f) { f.profile.Tag_E = 2; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    QTest::newRow("month position 0 with a length")
        << +[](DecoderFixture &f) { f.profile.Monat_E = 2; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    QTest::newRow("year position 0 with a length")
        << +[](DecoderFixture &f) { f.profile.Jahr_E = 2; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    QTest::newRow("hour position 0 with a length")
        << +[](DecoderFixture &f) { f.profile.Zeit_Std_E = 2; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    QTest::newRow("minute position 0 with a length")
        << +[](DecoderFixture &f) { f.profile.Zeit_Min_E = 2; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;
    QTest::newRow("second position 0 with a length")
        << +[](DecoderFixture &f) { f.profile.Zeit_Sec_E = 2; } << "12"
        << "12"
        << "" << true << false << false << false << false << false;

    // Month numbers.
    QTest::newRow("month 13 on an admitted call")
        << +[](DecoderFixture &f) { f.useMonthField(); } << "12"
        << "12"
        << "13" << true << true << false << false << false << false;
    // An invalid month still lets the call be stored in memory, but nothing is dialled, no file
    // line is written and nothing is counted.
    QTest::newRow("month -1 on an admitted call")
        << +[](DecoderFixture &f) { f.useMonthField(); } << "12"
        << "12"
        << "-1" << true << true << false << false << false << false;
    // For a blocked repeat, month 13 causes no failure and the record-file line is still written,
    // but no call is stored.
    QTest::newRow("month 13 on a repeated call")
        << +[](DecoderFixture &f) {
               f.useMonthField();
               f.duplicates.callEnded(QStringLiteral("12"), false);
               f.settings.Doppelt_Sperre = 3;
           }
        << "12" << "12" << "13" << false << false << false << true << false << false;
    // A five-character month field over positions 5 to 9 reads the room text "40000", which does
    // not fit in 16 bits, and fails before anything is stored.
    QTest::newRow("month beyond 16 bits")
        << +[](DecoderFixture &f) {
               f.profile.Monat_ = 5;
               f.profile.Monat_E = 5;
           }
        << "12" << "40000" << "" << true << false << false << false << false << false;

    // Files that cannot be opened for appending (an admitted call: protocolFailureNeverCostsACall).
    QTest::newRow("protocol folder missing, call not admitted")
        << +[](DecoderFixture
                    &f) { QDir(f.path(QStringLiteral("Protokolle"))).removeRecursively(); }
        << "12"
        << "600"
        << "" << false << false << false << true << false << false;
    // A rejected record whose log cannot be opened fails, unlike a failing protocol file on an
    // admitted call.
    QTest::newRow("rejected-record log cannot be opened")
        << +[](DecoderFixture &f) { QDir(f.dir.path()).mkdir(QStringLiteral("_nicht.log")); }
        << "99"
        << "12"
        << "" << true << false << false << false << false << false;
}

void TestDecoder::failurePath()
{
    QFETCH(Setup, setup);
    QFETCH(QString, recog);
    QFETCH(QString, room);
    QFETCH(QString, month);
    QFETCH(bool, fails);
    QFETCH(bool, stored);
    QFETCH(bool, callNow);
    QFETCH(bool, recordLine);
    QFETCH(bool, newCallLine);
    QFETCH(bool, counted);

    DecoderFixture f;
    // The text is built before setup, so changes the setup makes to the profile do not alter the
    // record's layout.
    const QString text = Rec().recog(recog).room(room).month(month).text();
    setup(f);
    QSignalSpy counts(&f.decoder, &Decoder::callCountChanged);
    const DecodeResult result = f.decoder.new_gebsatz(text);

    QCOMPARE(f.prompts.beeps, fails ? 1 : 0);
    QCOMPARE(f.rows().count(kFailureLine), fails ? 1 : 0);
    if (fails) {
        // The failure line stands on top, in red.
        QCOMPARE(f.list.text(1), kFailureLine);
        QCOMPARE(f.list.colour(1), Colour::Red);
    }
    // Processed means no failure and accepted on recognition; the rows with recognition 99 never
    // count as processed.
    QCOMPARE(result.Satz_verarbeitet, !fails && recog == QLatin1String("12"));
    // What was done before a failure stays done.
    QCOMPARE(result.Erkennung_gesehen, newCallLine);
    QCOMPARE(f.memory1.Rufspeicher(0), stored ? room : QString());
    QCOMPARE(f.dialOut.calls.contains(QStringLiteral("call_now")), callNow);
    QCOMPARE(f.lineCount(kRecordFile), recordLine ? 1 : 0);
    QCOMPARE(f.lineCount(kProtocolFile), newCallLine ? 1 : 0);
    QCOMPARE(counts.size(), counted ? 1 : 0);
}

void TestDecoder::panasonicTurnsTheRecordLineGrey_data()
{
    QTest::addColumn<QString>("incoming");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("grey");

    // With this exact incoming text the record line turns grey, with or without a room, and keeps
    // its usual prefix; the last row shows the comparison is case-sensitive.
    QTest::newRow("room line") << "Panasonic"
                               << "12"
                               << " " << true;
    QTest::newRow("line without a room") << "Panasonic"
                                         << "" << kNoRoomPrefix << true;
    QTest::newRow("other incoming text") << "Ankommend"
                                         << "12"
                                         << " " << false;
    QTest::newRow("case matters") << "PANASONIC"
                                  << "12"
                                  << " " << false;
}

void TestDecoder::panasonicTurnsTheRecordLineGrey()
{
    QFETCH(QString, incoming);
    QFETCH(QString, room);
    QFETCH(QString, prefix);
    QFETCH(bool, grey);

    DecoderFixture f;
    const QString text = Rec().room(room).incoming(incoming).text();
    QVERIFY(f.decoder.new_gebsatz(text).Satz_verarbeitet);

    QCOMPARE(f.list.text(1), prefix + text);
    // Without the grey override, a line without a room is red and a room line is yellow.
    const Colour plain = room.isEmpty() ? Colour::Red : Colour::Yellow;
    QCOMPARE(f.list.colour(1), grey ? Colour::Grey : plain);
}

// The list is first filled with "old 1" (bottom) to "old <prefill>" (top).
void TestDecoder::overfullList_data()
{
    QTest::addColumn<int>("prefill");
    QTest::addColumn<QString>("recog");
    QTest::addColumn<QString>("room");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("bottom");

    // An admitted call adds three analysis lines (trimmed) and the record line (untrimmed).
    QTest::newRow("record line makes 400 rows") << 395 << "12"
                                                << "12" << 400 << "old 1";
    // 396 old lines plus the header make 397 rows; three analysis lines reach 400, and the record
    // line makes 401, after which the list stands at 398 rows with "old 4" at the bottom, so old 1
    // to 3 are gone.
    QTest::newRow("record line makes 401 rows") << 396 << "12"
                                                << "12" << 398 << "old 4";
    // On 400 rows each of the three trimmed analysis lines pushes out one bottom line (old 1 to
    // 3); the record line then goes over 400 and old 4 to 6 go, leaving 398 rows above old 7.
    QTest::newRow("call on a full list") << 399 << "12"
                                         << "12" << 398 << "old 7";
    // Four lines, each trimmed.
    QTest::newRow("red line on a full list") << 399 << "12"
                                             << "" << 400 << "old 5";
    // A rejected record adds one trimmed line, pushing out only old 1, so the list stays at 400
    // rows.
    QTest::newRow("rejected record on a full list") << 399 << "99"
                                                    << "12" << 400 << "old 2";
}

void TestDecoder::overfullList()
{
    QFETCH(int, prefill);
    QFETCH(QString, recog);
    QFETCH(QString, room);
    QFETCH(int, rows);
    QFETCH(QString, bottom);

    DecoderFixture f;
    // Checks the model's insert and remove signals while lines are added and dropped.
    QAbstractItemModelTester tester(
        &f.list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int i = 1; i <= prefill; ++i)
        f.list.addLine(QStringLiteral("old %1").arg(i), Colour::None, RecordList::Trim::No);
    f.decode(Rec().recog(recog).room(room));

    QCOMPARE(f.list.rowCount(), rows);
    QCOMPARE(f.list.text(rows - 1), bottom);
    // The header row stays on top and empty however much is dropped.
    QCOMPARE(f.list.text(0), QString());
}

void TestDecoder::gridInitKeepsOnlyTheHeaderRow()
{
    DecoderFixture f;
    f.list.addLine(QStringLiteral("a"), Colour::Red, RecordList::Trim::No);
    f.list.addLine(QStringLiteral("b"), Colour::Grey, RecordList::Trim::No);
    QSignalSpy captions(&f.decoder, &Decoder::counterCaptionChanged);
    // Leaves only the header row and emits the caption without a month name.
    f.decoder.Grid_init();

    QCOMPARE(f.list.rowCount(), 1);
    QCOMPARE(captions.size(), 1);
    QCOMPARE(captions.at(0).at(0).toString(), QStringLiteral("Rufzähler "));
}

void TestDecoder::protocolLineBytes_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("costLength");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QByteArray>("newCallLine");

    // Date at 0, time at 14, room at 28, cost centre at 42, "Neuer Ruf" at 56.
    QTest::newRow("with cost centre")
        << QDateTime(QDate(2026, 12, 11), QTime(21, 8, 13)) << 8 << "122026"
        << QByteArray("11.12.2026    21:08:13      12            KST 4711      Neuer Ruf\r\n");
    // Cost-centre length 0 leaves its column blank; date and time are zero-padded, and the file
    // stamp follows the clock's month, 032027.
    QTest::newRow("without cost-centre field, leading zeros")
        << QDateTime(QDate(2027, 3, 5), QTime(7, 4, 9)) << 0 << "032027"
        << QByteArray("05.03.2027    07:04:09      12                          Neuer Ruf\r\n");
}

void TestDecoder::protocolLineBytes()
{
    QFETCH(QDateTime, now);
    QFETCH(int, costLength);
    QFETCH(QString, stamp);
    QFETCH(QByteArray, newCallLine);

    DecoderFixture f;
    f.clock.current = now;
    // Length 0 means the cost-centre field is not cut.
    f.profile.Kostenstelle_E = costLength;
    // The name with a Latin-1 character is not part of the new-call line, but does appear in the
    // record-file line.
    const QString text =
        Rec().room("12").cost("KST 4711").name(QString::fromLatin1("M\xfcller")).text();
    QVERIFY(f.decoder.new_gebsatz(text).Satz_verarbeitet);

    QCOMPARE(f.file(QStringLiteral("Protokolle/%1.csv").arg(stamp)), newCallLine);
    // The record-file line is the first 42 bytes of the new-call line (date, time, room and
    // cost-centre columns) followed by the raw record in Latin-1 and CRLF.
    QCOMPARE(f.file(QStringLiteral("ESPA_%1.csv").arg(stamp)),
        newCallLine.left(42) + text.toLatin1() + "\r\n");
}

// Runs the TestDecoder slots; the moc include supplies the meta-object code for a Q_OBJECT class
// declared in this source file.
TELVARIN_TEST_MAIN(TestDecoder)
#include "tst_decoder.moc"
