#include "support/SippFarEnd.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <memory>

// The SIP dialler l2 as the program starts it (arguments in, disconnect.dat out), against SIPp
// far ends on 127.0.0.1 that play the scenarios in tests/l2/scenarios: each SIPp run must see
// exactly its flow, and disconnect.dat must hold the expected reason text.

namespace {

constexpr int kRingSeconds = 3;

QString scenario(const QString &name)
{
    return QStringLiteral(TELVARIN_L2_SCENARIOS "/") + name + QStringLiteral(".xml");
}

// One run of l2 in its own working directory, with its own settings store.
class Dialler
{
public:
    // The settings store's section [SIP]: the lines, mode 0600 unless said otherwise.
    QString writeStore(const QByteArray &sipSection,
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        if (!m_dir.isValid() || !QDir().mkpath(storeDir()) || !QDir().mkpath(workDir()))
            return QStringLiteral("cannot make the directories");
        QFile store(storeDir() + QStringLiteral("/Telvarin.conf"));
        const QByteArray content = "[SIP]\n" + sipSection;
        if (!store.open(QIODevice::WriteOnly) || store.write(content) != content.size())
            return QStringLiteral("cannot write the store");
        store.close();
        return store.setPermissions(permissions) ? QString() : QStringLiteral("cannot chmod");
    }

    struct Result
    {
        bool finished = false;
        int exitCode = -1;
        qint64 elapsedMs = 0;
        QByteArray errors; // its standard error
    };

    // Starts l2 in its working directory with the settings store and the extra environment.
    QProcess &start(const QStringList &arguments, const QMap<QString, QString> &environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        for (auto variable = environment.cbegin(); variable != environment.cend(); ++variable)
            env.insert(variable.key(), variable.value());
        m_l2.setProcessEnvironment(env);
        m_l2.setWorkingDirectory(workDir());
        m_timer.start();
        m_l2.start(QStringLiteral(TELVARIN_L2), arguments);
        return m_l2;
    }

    // Waits for the end of l2, beyond its own bound of two ring times and ten seconds.
    Result finish()
    {
        Result result;
        result.finished = m_l2.waitForFinished((kRingSeconds * 2 + 10 + 5) * 1000);
        result.elapsedMs = m_timer.elapsed();
        if (!result.finished) {
            m_l2.kill();
            m_l2.waitForFinished();
        }
        result.exitCode = m_l2.exitStatus() == QProcess::NormalExit ? m_l2.exitCode() : -1;
        result.errors = m_l2.readAllStandardError();
        return result;
    }

    Result run(const QStringList &arguments, const QMap<QString, QString> &environment = {})
    {
        start(arguments, environment);
        return finish();
    }

    std::optional<QByteArray> marker() const
    {
        QFile file(workDir() + QStringLiteral("/disconnect.dat"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    // What the working directory holds besides the marker (temporary files left behind).
    QStringList leftovers() const
    {
        QStringList names = QDir(workDir()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("disconnect.dat"));
        return names;
    }

private:
    QString storeDir() const { return m_dir.filePath(QStringLiteral("config/Telvarin")); }
    QString workDir() const { return m_dir.filePath(QStringLiteral("program")); }

    QTemporaryDir m_dir;
    QProcess m_l2;
    QElapsedTimer m_timer;
};

QStringList ringArguments(int seconds = kRingSeconds)
{
    return {QStringLiteral("-22"), QStringLiteral("-0123"), u'-' + QString::number(seconds)};
}

QByteArray quoted(const QString &reason)
{
    return '"' + reason.toUtf8() + "\"\r\n";
}

using Fields = QMap<QString, QString>;

} // namespace

class TestL2Sip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void callEndsWithReason_data();
    void callEndsWithReason();
    void takenCallIsReportedWhileItLasts();
    void passwordStaysOutOfTheLogs();
    void unusableSettingsEndTheAttempt_data();
    void unusableSettingsEndTheAttempt();
    void badArgumentsWriteNothing_data();
    void badArgumentsWriteNothing();
};

void TestL2Sip::initTestCase()
{
    QVERIFY2(!sipp::FarEnd::program().isEmpty(),
        "sipp is not installed: scripts/install-deps.sh installs sip-tester");
}

// Rows: the far end's scenario (none: nothing listens), its fields, its transport; the
// scenario of a registrar running too (none: no registrar); the [SIP] section, where {far} and
// {registrar} stand for their addresses; the reason text l2 must leave.
void TestL2Sip::callEndsWithReason_data()
{
    QTest::addColumn<QString>("farEnd");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("registrar");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("reason");

    const QByteArray plain = "Server={far}\n";
    const QByteArray tcp = "Server=\"{far};transport=tcp\"\n";
    const QByteArray account = "Server={far}\nUser=telvarin\nPassword=secret\n";
    const auto row = [](const char *name, const char *farEnd, const Fields &fields,
                         const QByteArray &section, const char *reason, const char *registrar = "",
                         const char *transport = "udp") {
        QTest::newRow(name) << QString::fromLatin1(farEnd) << fields
                            << QString::fromLatin1(transport) << QString::fromLatin1(registrar)
                            << section << QString::fromLatin1(reason);
    };
    const auto rejected = [](const char *status, const char *phrase, const char *header) {
        return Fields {{QStringLiteral("STATUS"), QString::fromLatin1(status)},
            {QStringLiteral("PHRASE"), QString::fromLatin1(phrase)},
            {QStringLiteral("EXTRA_HEADER"), QString::fromLatin1(header)}};
    };
    const auto field = [](const char *name, const QString &value) {
        return Fields {{QString::fromLatin1(name), value}};
    };
    const char *noReason = "Subject: rejected";
    const char *taken = "Normal call clearing";

    row("answered, ended by l2 after the ring time", "answered_we_hang_up", {}, plain, taken);
    row("answered, ended by the far end", "answered_far_end_hangs_up",
        field("BYE_HEADER", QStringLiteral("Subject: hang-up")), plain, taken);
    row("answered, far-end BYE with a Q.850 Reason", "answered_far_end_hangs_up",
        field("BYE_HEADER", QStringLiteral("Reason: Q.850;cause=17;text=\"User busy\"")), plain,
        taken);
    row("486", "rejected", rejected("486", "Busy Here", noReason), plain, "User busy");
    row("480", "rejected", rejected("480", "Temporarily Unavailable", noReason), plain,
        "No user responding");
    row("404", "rejected", rejected("404", "Not Found", noReason), plain,
        "Unallocated (unassigned) number");
    row("603", "rejected", rejected("603", "Decline", noReason), plain, "Call rejected");
    row("503", "rejected", rejected("503", "Service Unavailable", noReason), plain,
        "Temporary failure");
    row("486 with a Q.850 Reason, which wins", "rejected",
        rejected("486", "Busy Here", "Reason: Q.850;cause=34;text=\"No circuit available\""), plain,
        "No circuit / channel available");
    row("486 over TCP", "rejected", rejected("486", "Busy Here", noReason), tcp, "User busy", "",
        "tcp");
    row("ringing without answer: CANCEL", "ringing_no_answer", {}, plain,
        "No answer from user (user alerted)");
    row("200 crossing CANCEL", "answer_crosses_cancel", {}, plain, taken);
    row("488: offer in a second INVITE", "offer_after_488", {}, plain, taken);
    row("digest challenge, right password", "digest", field("VERDICT", QStringLiteral("valid")),
        account, taken);
    row("digest challenge, wrong password", "digest", field("VERDICT", QStringLiteral("invalid")),
        "Server={far}\nUser=telvarin\nPassword=wrong\n", "Call rejected");
    row("registration before the call, removed after it", "rejected",
        rejected("486", "Busy Here", noReason),
        "Server={far}\nRegistrar={registrar}\nUser=telvarin\nPassword=secret\n", "User busy",
        "registrar");
    // Nothing listens at the server: a call would end in "Temporary failure".
    row("registration refused: no call", "", {}, "Server={far}\nRegistrar={registrar}\n",
        "Call rejected", "registrar_refuses");
    row("nothing listening (UDP)", "", {}, plain, "Temporary failure");
    row("nothing listening (TCP)", "", {}, tcp, "Temporary failure");
    row("far end swallows everything", "swallows_everything",
        field("SILENCE_MS", QString::number((kRingSeconds * 2 + 10) * 1000)), plain,
        "No user responding");
}

void TestL2Sip::callEndsWithReason()
{
    QFETCH(QString, farEnd);
    QFETCH(Fields, fields);
    QFETCH(QString, transport);
    QFETCH(QString, registrar);
    QFETCH(QByteArray, section);
    QFETCH(QString, reason);

    sipp::FarEnd handset;
    QString far = QStringLiteral("127.0.0.1:") + QString::number(sipp::freePort());
    if (!farEnd.isEmpty()) {
        const QString failure = handset.start(scenario(farEnd), fields, transport);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        far = handset.address();
    }
    sipp::FarEnd registrarEnd;
    if (!registrar.isEmpty()) {
        const QString failure = registrarEnd.start(scenario(registrar));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    Dialler dialler;
    section.replace("{far}", far.toUtf8()).replace("{registrar}", registrarEnd.address().toUtf8());
    const QString failure = dialler.writeStore(section);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const auto l2 = dialler.run(ringArguments());
    QVERIFY2(l2.finished, l2.errors.constData());
    QCOMPARE(l2.exitCode, 0);
    QVERIFY2(
        l2.elapsedMs <= (kRingSeconds * 2 + 10) * 1000, qPrintable(QString::number(l2.elapsedMs)));
    for (sipp::FarEnd *end : {&handset, &registrarEnd}) {
        if (end->port() == 0)
            continue;
        const auto status = end->finish(20000);
        QVERIFY2(status == 0, qPrintable(end->report() + QString::fromLocal8Bit(l2.errors)));
    }
    QCOMPARE(dialler.marker(), std::optional<QByteArray>(quoted(reason)));
    QCOMPARE(dialler.leftovers(), QStringList());
}

// The program waits only so long for the end of an attempt: an answered call is reported as
// taken at once, while the handset still holds it, and not again when it ends.
void TestL2Sip::takenCallIsReportedWhileItLasts()
{
    sipp::FarEnd handset;
    const QString failure = handset.start(scenario(QStringLiteral("answered_we_hang_up")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Dialler dialler;
    QVERIFY(dialler.writeStore("Server=" + handset.address().toUtf8() + '\n').isEmpty());

    QProcess &l2 = dialler.start(ringArguments());
    QTRY_VERIFY_WITH_TIMEOUT(dialler.marker().has_value(), kRingSeconds * 1000);
    QCOMPARE(l2.state(), QProcess::Running);
    QCOMPARE(dialler.marker(),
        std::optional<QByteArray>(quoted(QStringLiteral("Normal call clearing"))));
    const auto result = dialler.finish();
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(handset.finish(20000), std::optional<int>(0));
    QCOMPARE(result.errors.count("Normal call clearing"), 1);
}

// With sofia-sip's own logging turned up as far as it goes, the password shows nowhere.
void TestL2Sip::passwordStaysOutOfTheLogs()
{
    const QByteArray password = "s3cr3t-Passw0rd";
    sipp::FarEnd handset;
    // The far end checks for the password secret: a challenge answered with another one is
    // turned down with a second 401.
    const QString failure = handset.start(scenario(QStringLiteral("digest")),
        {{QStringLiteral("VERDICT"), QStringLiteral("invalid")}});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Dialler dialler;
    QVERIFY(dialler
                .writeStore("Server=" + handset.address().toUtf8()
                            + "\nUser=telvarin\nPassword=" + password + '\n')
                .isEmpty());

    const auto l2 =
        dialler.run(ringArguments(), {{QStringLiteral("NUA_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("NTA_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("TPORT_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("SOFIA_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("IPTSEC_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("TPORT_LOG"), QStringLiteral("1")}});
    QVERIFY(l2.finished);
    QCOMPARE(handset.finish(20000), std::optional<int>(0));
    QVERIFY2(l2.errors.contains("Authorization: Digest"), "the log shows no messages");
    QVERIFY2(!l2.errors.contains(password), l2.errors.constData());
    QCOMPARE(dialler.marker(), std::optional<QByteArray>(quoted(QStringLiteral("Call rejected"))));
}

// Settings that cannot be used end the attempt at once: "Temporary failure", exit status 2,
// a message that says why.
void TestL2Sip::unusableSettingsEndTheAttempt_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QByteArray>("message");

    const int ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("no server") << QByteArray("User=telvarin\n") << ownerOnly
                               << QByteArray("no SIP server");
    QTest::newRow("password in a store others may read")
        << QByteArray("Server=127.0.0.1:9\nUser=telvarin\nPassword=secret\n")
        << (ownerOnly | QFile::ReadGroup | QFile::ReadOther) << QByteArray("chmod 600");
    QTest::newRow("colon in the password")
        << QByteArray("Server=127.0.0.1:9\nUser=telvarin\nPassword=a:b\n") << ownerOnly
        << QByteArray("colon");
}

void TestL2Sip::unusableSettingsEndTheAttempt()
{
    QFETCH(QByteArray, section);
    QFETCH(int, permissions);
    QFETCH(QByteArray, message);

    Dialler dialler;
    QVERIFY(dialler.writeStore(section, QFile::Permissions(permissions)).isEmpty());
    const auto l2 = dialler.run(ringArguments());
    QVERIFY(l2.finished);
    QCOMPARE(l2.exitCode, 2);
    QVERIFY2(l2.errors.contains(message), l2.errors.constData());
    QVERIFY(!l2.errors.contains("secret"));
    QCOMPARE(
        dialler.marker(), std::optional<QByteArray>(quoted(QStringLiteral("Temporary failure"))));
}

void TestL2Sip::badArgumentsWriteNothing_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("none") << QStringList();
    const auto row = [](const char *name, const char *line) {
        QTest::newRow(name) << QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
    };
    row("two", "-22 -0123");
    row("four", "-22 -0123 -45 -1");
    row("without dashes", "22 0123 45");
    row("nothing to dial", "-22 -() -45");
    row("ring seconds 0", "-22 -0123 -0");
    row("ring seconds not a number", "-22 -0123 -4x");
    row("own number not a number", "-x -0123 -45");
}

void TestL2Sip::badArgumentsWriteNothing()
{
    QFETCH(QStringList, arguments);

    Dialler dialler;
    QVERIFY(dialler.writeStore("Server=127.0.0.1:9\n").isEmpty());
    const auto l2 = dialler.run(arguments);
    QVERIFY(l2.finished);
    QCOMPARE(l2.exitCode, 2);
    QVERIFY2(l2.errors.startsWith("usage: l2 "), l2.errors.constData());
    QCOMPARE(dialler.marker(), std::nullopt);
}

TELVARIN_TEST_MAIN(TestL2Sip)

#include "tst_l2sip.moc"
