/*
 * Runs the l2 dialler end to end and checks what it leaves behind. Each test builds a Dialler,
 * which writes a private settings store under a temporary directory, points l2's XDG variables at
 * it, starts l2 and collects its exit code, standard error and standard output, then reads the
 * disconnect.dat marker from l2's working directory. Far ends are started before l2: SIPp
 * scenarios through sipp::FarEnd, Python scripts for flooding and TLS, or a bare bound socket.
 * SIPp ends are finished after l2 so their own verdict counts, while the Python ones are killed.
 * Every timeout derives from limitMs of the ring seconds.
 */
#include "support/SippFarEnd.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>

#include <memory>

// The SIP dialler l2 as the program starts it (arguments in, disconnect.dat out), against SIPp
// far ends on 127.0.0.1 that play the scenarios in tests/l2/scenarios: each SIPp run must see
// exactly its flow, and disconnect.dat must hold the expected reason text.

namespace {

// Default ring seconds, used both on l2's command line and in every timeout: 5 s gives limitMs
// 7000.
constexpr int kRingSeconds = 5;
// Passed as "-id42" and expected back as the marker's second line.
constexpr const char *kCallId = "42";

// Path of a SIPp scenario file, e.g. "rejected" gives <scenarios>/rejected.xml.
QString scenario(const QString &name)
{
    // TELVARIN_L2_SCENARIOS is a string-literal macro, so the "/" is joined to it at compile time.
    return QStringLiteral(TELVARIN_L2_SCENARIOS "/") + name + QStringLiteral(".xml");
}

// How long l2 may take for the ring seconds: its own limit, 1.4 ring times.
int limitMs(int ringSeconds)
{
    // Worked numbers: 5 ring seconds allow 7000 ms, 15 allow 21000 ms.
    return ringSeconds * 1400;
}

// One run of l2 in its own working directory, with its own settings store.
class Dialler
{
public:
    // The settings store's section [SIP]: the lines, mode 0600 unless said otherwise.
    QString writeStore(const QByteArray &sipSection,
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        // Errors are returned as text rather than failing here, so each caller wraps the call in
        // QVERIFY on an empty result.
        if (!m_dir.isValid() || !QDir().mkpath(storeDir()) || !QDir().mkpath(workDir()))
            return QStringLiteral("cannot make the directories");
        // The store goes under the config directory that start() hands to l2 as XDG_CONFIG_HOME,
        // so this is the file l2 reads.
        QFile store(storeDir() + QStringLiteral("/Telvarin.conf"));
        // Callers pass only the keys; the section header is added here.
        const QByteArray content = "[SIP]\n" + sipSection;
        // A short write counts as a failure, not only a failed open.
        if (!store.open(QIODevice::WriteOnly) || store.write(content) != content.size())
            return QStringLiteral("cannot write the store");
        // Closed before the mode changes so the data is written out whatever mode follows.
        store.close();
        // An empty string means success. The unusable-settings rows pass group and other read bits
        // here to make l2 refuse a store that holds a password.
        return store.setPermissions(permissions) ? QString() : QStringLiteral("cannot chmod");
    }

    // Outcome of one l2 run: finished is false when l2 had to be killed, and exitCode stays -1
    // unless l2 exited normally.
    struct Result
    {
        bool finished = false;
        int exitCode = -1;
        QByteArray errors; // its standard error
        QByteArray output; // its standard output
    };

    // Starts l2 in its working directory with the settings store and the extra environment.
    QProcess &start(const QStringList &arguments, const QMap<QString, QString> &environment = {})
    {
        // Starts from the test's own environment so PATH and the like still reach l2; only the XDG
        // variables and the extras are overridden.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points l2's per-user configuration at the temporary directory, where writeStore put the
        // store.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        // Never the machine's system-wide settings (/etc/xdg).
        env.insert(
            QStringLiteral("XDG_CONFIG_DIRS"), m_dir.filePath(QStringLiteral("system-config")));
        // Extra variables go in last so they override anything inherited, e.g. SOFIA_DEBUG for the
        // logging tests.
        for (auto variable = environment.cbegin(); variable != environment.cend(); ++variable)
            env.insert(variable.key(), variable.value());
        // The working directory is where l2 writes disconnect.dat and where marker() and
        // leftovers() look.
        m_l2.setProcessEnvironment(env);
        m_l2.setWorkingDirectory(workDir());
        // No wait for the start here: the process is returned so a caller can poll it while it
        // runs, as takenCallIsReportedWhileItLasts does.
        m_l2.start(QStringLiteral(TELVARIN_L2), arguments);
        return m_l2;
    }

    // Waits for the end of l2, a while beyond its own limit for the ring seconds.
    Result finish(int ringSeconds = kRingSeconds)
    {
        Result result;
        // Five seconds of grace beyond l2's own limit: with 5 ring seconds the wait is 7000 + 5000
        // = 12000 ms.
        result.finished = m_l2.waitForFinished(limitMs(ringSeconds) + 5000);
        if (!result.finished) {
            // A process that overran is killed and reaped so its output can still be read;
            // finished stays false, which fails the test.
            m_l2.kill();
            m_l2.waitForFinished();
        }
        // A crash or the kill above gives -1, so no row that expects status 0, 2 or 3 passes by
        // accident.
        result.exitCode = m_l2.exitStatus() == QProcess::NormalExit ? m_l2.exitCode() : -1;
        // Read only after the end; the channels stay separate, so errors and output never mix.
        result.errors = m_l2.readAllStandardError();
        result.output = m_l2.readAllStandardOutput();
        return result;
    }

    // start plus finish. The ring seconds must be the same as those on the command line, or the
    // timeout does not match l2's limit.
    Result run(const QStringList &arguments, const QMap<QString, QString> &environment = {},
        int ringSeconds = kRingSeconds)
    {
        start(arguments, environment);
        return finish(ringSeconds);
    }

    // The marker's bytes, or nullopt when the file cannot be opened, which the bad-argument and
    // --options tests expect.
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
        // Hidden is included so dot-files count as leftovers. Only files are listed, so a
        // directory named disconnect.dat never shows up here.
        QStringList names = QDir(workDir()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("disconnect.dat"));
        return names;
    }
    // Public because markerThatCannotBeWrittenFailsTheRun puts a directory in it before l2 runs.
    QString workDir() const { return m_dir.filePath(QStringLiteral("program")); }

private:
    QString storeDir() const { return m_dir.filePath(QStringLiteral("config/Telvarin")); }

    // Owns the store, the working directory and all they hold, removed with the Dialler. Declared
    // before m_l2, so the process object is destroyed first.
    QTemporaryDir m_dir;
    QProcess m_l2;
};

// The command line as the program gives it, with the call identity kCallId.
QStringList ringArguments(int seconds = kRingSeconds)
{
    // With 5 seconds: "-22", "-0123", "-5", "-id42". Every argument carries a leading dash, and
    // the identity comes last so mid(0, 3) can drop it.
    return {QStringLiteral("-22"), QStringLiteral("-0123"), u'-' + QString::number(seconds),
        QStringLiteral("-id") + QLatin1String(kCallId)};
}

// First line of the marker: the reason in double quotes and CRLF, e.g. "User busy" gives "\"User
// busy\"\r\n".
QByteArray quoted(const QString &reason)
{
    return '"' + reason.toUtf8() + "\"\r\n";
}

// The marker of an attempt with the identity kCallId.
std::optional<QByteArray> markerOf(const QString &reason)
{
    // e.g. "User busy" gives "\"User busy\"\r\n42\r\n". It becomes an optional so it compares
    // directly with marker().
    return quoted(reason) + kCallId + "\r\n";
}

using Fields = QMap<QString, QString>;

// Runs a command to its end; what went wrong, or nothing.
QString runCommand(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    // Used for the openssl steps; any failure text includes the command line so the failing step
    // can be told apart.
    QProcess process;
    process.setProcessEnvironment(environment);
    // Merged channels so the returned text holds both the program's output and its errors.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits at most 30 s; a timeout or a non-zero exit both count as failure and return the
    // command and what it printed.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return program + u' ' + arguments.join(u' ') + u'\n'
               + QString::fromLocal8Bit(process.readAll());
    return {};
}

} // namespace

// Each private slot is a QTest case; a slot ending in _data feeds its namesake one row at a time.
class TestL2Sip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void callEndsWithReason_data();
    void callEndsWithReason();
    void takenCallIsReportedWhileItLasts();
    void oldCommandLineLeavesOneLine();
    void markerThatCannotBeWrittenFailsTheRun();
    void floodingFarEndLeavesTheLogQuiet_data();
    void floodingFarEndLeavesTheLogQuiet();
    void passwordStaysOutOfTheLogs_data();
    void passwordStaysOutOfTheLogs();
    void tlsServerIsVerified_data();
    void tlsServerIsVerified();
    void unusableSettingsEndTheAttempt_data();
    void unusableSettingsEndTheAttempt();
    void badArgumentsWriteNothing_data();
    void badArgumentsWriteNothing();
    void optionsAsksTheServer_data();
    void optionsAsksTheServer();

private:
    // Lives as long as the test object, so the certificates made by the first tlsServerIsVerified
    // row serve every later row.
    QTemporaryDir m_certificates;
};

void TestL2Sip::initTestCase()
{
    // Fails the whole run up front instead of letting every SIPp case fail on its own.
    QVERIFY2(!sipp::FarEnd::program().isEmpty(),
        "sipp is not installed: scripts/install-deps.sh installs sip-tester");
}

// One row of the table: the far end's scenario (none: nothing listens), its fields, its
// transport; the scenario of a registrar running too (none: no registrar); the [SIP] section,
// where {far} and {registrar} stand for their addresses; the ring seconds; the reason text l2
// must leave; what the far end's message log must show and must not show (regular expressions,
// empty: no check); what l2 must say on standard error (empty: no check).
struct Case
{
    // An empty far end starts no SIPp; the test then points the server at a free port where
    // nothing listens. Rows use designated initializers, which C++ requires in this member order,
    // not the order of the table's columns.
    const char *farEnd = "";
    Fields fields = {};
    QByteArray section = "Server={far}\n";
    const char *reason = "";
    const char *registrar = "";
    const char *transport = "udp";
    // Goes both on l2's command line and into every timeout of the row.
    int ring = kRingSeconds;
    const char *seen = "";
    const char *unseen = "";
    const char *said = ""; // on l2's standard error
};

void TestL2Sip::callEndsWithReason_data()
{
    // The column order must match the order in which row streams a Case's fields, which differs
    // from the members' order.
    QTest::addColumn<QString>("farEnd");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("registrar");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("ring");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("unseen");
    QTest::addColumn<QString>("said");

    // Streams a Case in column order, turning the Latin-1 strings into QStrings.
    const auto row = [](const char *name, const Case &c) {
        QTest::newRow(name) << QString::fromLatin1(c.farEnd) << c.fields
                            << QString::fromLatin1(c.transport) << QString::fromLatin1(c.registrar)
                            << c.section << c.ring << QString::fromLatin1(c.reason)
                            << QString::fromLatin1(c.seen) << QString::fromLatin1(c.unseen)
                            << QString::fromLatin1(c.said);
    };
    // Fields for the "rejected" scenario: the final status and phrase, and one extra header on the
    // response.
    const auto rejected = [](const char *status, const char *phrase, const char *header) {
        return Fields {{QStringLiteral("STATUS"), QString::fromLatin1(status)},
            {QStringLiteral("PHRASE"), QString::fromLatin1(phrase)},
            {QStringLiteral("EXTRA_HEADER"), QString::fromLatin1(header)}};
    };
    // Fields for the "digest" scenario. The default extra header is a plain Subject; the
    // Basic-and-Digest row puts a Basic WWW-Authenticate there instead.
    const auto digest = [](const char *verdict, const char *password,
                            const char *otherChallenge = "Subject: challenge") {
        return Fields {{QStringLiteral("VERDICT"), QString::fromLatin1(verdict)},
            {QStringLiteral("PASSWORD"), QString::fromLatin1(password)},
            {QStringLiteral("OTHER_CHALLENGE"), QString::fromLatin1(otherChallenge)}};
    };
    // Fields for "challenge_refused": the status and phrase of the challenge response and its
    // authenticate header.
    const auto challenge = [](const char *status, const char *phrase, const char *header) {
        return Fields {{QStringLiteral("STATUS"), QString::fromLatin1(status)},
            {QStringLiteral("PHRASE"), QString::fromLatin1(phrase)},
            {QStringLiteral("CHALLENGE"), QString::fromLatin1(header)}};
    };
    const auto field = [](const char *name, const QString &value) {
        return Fields {{QString::fromLatin1(name), value}};
    };
    // A plain Subject in place of a Reason header, so the reason follows from the status alone.
    const char *noReason = "Subject: rejected";
    // Paired with failure statuses in the rows below, where the status, not the cause, must decide
    // the reason.
    const char *cause16 = "Reason: Q.850;cause=16;text=\"Normal call clearing\"";
    const char *taken = "Normal call clearing";
    // Rows using it also set transport "tcp" so SIPp listens on TCP; the "nothing listening (TCP)"
    // row starts no far end and needs only the section.
    const QByteArray tcp = "Server={far};transport=tcp\n";
    // The password matches the one digest("valid", "secret") accepts.
    const QByteArray account = "Server={far}\nUser=telvarin\nPassword=secret\n";
    const int late = 15; // ring seconds that leave room for an answer 3 s after the CANCEL

    // A call that is answered and lasts always gives this reason, whoever ends it.
    row("answered, ended by l2 after the ring time",
        {.farEnd = "answered_we_hang_up", .reason = taken});
    row("answered, ended by the far end",
        {.farEnd = "answered_far_end_hangs_up",
            .fields = field("BYE_HEADER", QStringLiteral("Subject: hang-up")),
            .reason = taken});
    // A Q.850 cause in the far end's BYE leaves the reason of an answered call unchanged.
    row("answered, far-end BYE with a Q.850 Reason",
        {.farEnd = "answered_far_end_hangs_up",
            .fields =
                field("BYE_HEADER", QStringLiteral("Reason: Q.850;cause=17;text=\"User busy\"")),
            .reason = taken});
    row("486", {.farEnd = "rejected",
                   .fields = rejected("486", "Busy Here", noReason),
                   .reason = "User busy"});
    row("480", {.farEnd = "rejected",
                   .fields = rejected("480", "Temporarily Unavailable", noReason),
                   .reason = "No user responding"});
    row("404", {.farEnd = "rejected",
                   .fields = rejected("404", "Not Found", noReason),
                   .reason = "Unallocated (unassigned) number"});
    row("603", {.farEnd = "rejected",
                   .fields = rejected("603", "Decline", noReason),
                   .reason = "Call rejected"});
    row("503", {.farEnd = "rejected",
                   .fields = rejected("503", "Service Unavailable", noReason),
                   .reason = "Temporary failure"});
    // Here the Q.850 Reason header, not the 486 status, decides the reason text.
    row("486 with a Q.850 Reason, which refines it",
        {.farEnd = "rejected",
            .fields = rejected(
                "486", "Busy Here", "Reason: Q.850;cause=34;text=\"No circuit available\""),
            .reason = "No circuit / channel available"});
    // Cause 16 on a failure is the server's own timer or reject, never a taken call.
    row("480 with cause 16", {.farEnd = "rejected",
                                 .fields = rejected("480", "Temporarily Unavailable", cause16),
                                 .reason = "No user responding"});
    row("486 with cause 16", {.farEnd = "rejected",
                                 .fields = rejected("486", "Busy Here", cause16),
                                 .reason = "User busy"});
    row("487 with cause 16", {.farEnd = "rejected",
                                 .fields = rejected("487", "Request Terminated", cause16),
                                 .reason = "Interworking, unspecified"});
    row("603 with cause 16", {.farEnd = "rejected",
                                 .fields = rejected("603", "Decline", cause16),
                                 .reason = "Call rejected"});
    row("408 with cause 16", {.farEnd = "rejected",
                                 .fields = rejected("408", "Request Timeout", cause16),
                                 .reason = "Recovery on timer expiry"});
    // The seen pattern requires the transport parameter in the request URI of the INVITE.
    row("486 over TCP: transport in the request URI only",
        {.farEnd = "rejected",
            .fields = rejected("486", "Busy Here", noReason),
            .section = tcp,
            .reason = "User busy",
            .transport = "tcp",
            .seen = "INVITE sip:0123@127\\.0\\.0\\.1:\\d+;transport=tcp SIP/2\\.0"});
    // The far end rings and never answers, so the reason is the alerted-but-unanswered one.
    row("ringing without answer: CANCEL, 487 acknowledged",
        {.farEnd = "ringing_no_answer", .reason = "No answer from user (user alerted)"});
    row("200 crossing CANCEL", {.farEnd = "answer_crosses_cancel", .reason = taken});
    // Fifteen ring seconds put l2's limit at 21000 ms, enough room for an answer that comes 3 s
    // after the CANCEL.
    row("200 three seconds after the CANCEL's 200: taken",
        {.farEnd = "late_answer",
            .fields = field("DELAY_MS", QStringLiteral("3000")),
            .reason = taken,
            .ring = late});
    row("487 three seconds after the CANCEL's 200: acknowledged",
        {.farEnd = "late_487",
            .fields = field("DELAY_MS", QStringLiteral("3000")),
            .reason = "No answer from user (user alerted)",
            .ring = late});
    // The far end keeps silent for limitMs(5) = 7000 ms after the 503, long enough that a second
    // INVITE would land in its message flow.
    row("503 with Retry-After: no second INVITE",
        {.farEnd = "retry_after",
            .fields = field("SILENCE_MS", QString::number(limitMs(kRingSeconds))),
            .reason = "Temporary failure"});
    row("488: offer in a second INVITE", {.farEnd = "offer_after_488", .reason = taken});
    row("re-INVITE during the call: 200 with the same session",
        {.farEnd = "reinvite", .reason = taken});
    row("digest challenge, right password", {.farEnd = "digest",
                                                .fields = digest("valid", "secret"),
                                                .section = account,
                                                .reason = taken});
    // The store's password differs from the one the far end takes, so the call is turned down.
    row("digest challenge, wrong password",
        {.farEnd = "digest",
            .fields = digest("invalid", "secret"),
            .section = "Server={far}\nUser=telvarin\nPassword=wrong\n",
            .reason = "Call rejected"});
    row("digest, password with a comma",
        {.farEnd = "digest",
            .fields = digest("valid", "Ru5e,geheim"),
            .section = "Server={far}\nUser=telvarin\nPassword=Ru5e,geheim\n",
            .reason = taken});
    // The store quotes the value and escapes the inner quote, so the password is a;b"c; the far
    // end's field spells that quote as &quot;.
    row("digest, password with a semicolon, quoted with a quote inside",
        {.farEnd = "digest",
            .fields = digest("valid", "a;b&quot;c"),
            .section = "Server={far}\nUser=telvarin\nPassword=\"a;b\\\"c\"\n",
            .reason = taken});
    row("Basic and Digest challenge: Digest answered",
        {.farEnd = "digest",
            .fields = digest("valid", "secret", "WWW-Authenticate: Basic realm=\"dect.test\""),
            .section = account,
            .reason = taken,
            .unseen = "Authorization: Basic"});
    // The far end sends only a Basic challenge, and the unseen pattern checks that no
    // Authorization header follows it.
    row("Basic challenge: not answered", {.farEnd = "challenge_refused",
                                             .fields = challenge("401", "Unauthorized",
                                                 "WWW-Authenticate: Basic realm=\"dect.test\""),
                                             .section = account,
                                             .reason = "Call rejected",
                                             .unseen = "Authorization",
                                             .said = "401 with a Basic challenge not answered"});
    row("Basic proxy challenge: not answered",
        {.farEnd = "challenge_refused",
            .fields = challenge("407", "Proxy Authentication Required",
                "Proxy-Authenticate: Basic realm=\"dect.test\""),
            .section = account,
            .reason = "Call rejected",
            .unseen = "Authorization",
            .said = "407 with a Basic challenge not answered"});
    // The redirect target is a host other than the far end, and l2 must say so on standard error.
    row("302 out of the domain: not followed",
        {.farEnd = "redirect_refused",
            .fields = field("TARGET", QStringLiteral("sip:0123@192.0.2.1:5060")),
            .section = "Server={far}\nUser=telvarin\nPassword=secret\n",
            .reason = "Interworking, unspecified",
            .said = "302 to 192.0.2.1 not followed"});
    row("302 within the domain: followed", {.farEnd = "redirect_followed", .reason = "User busy"});
    // The section names localhost with the handset's port, so l2 must resolve the name.
    row("server named localhost", {.farEnd = "rejected",
                                      .fields = rejected("486", "Busy Here", noReason),
                                      .section = "Server=localhost:{port}\n",
                                      .reason = "User busy"});
    // Two SIPp processes run here: the handset and the registrar, whose address fills {registrar}.
    row("registration before the call, removed after it",
        {.farEnd = "rejected",
            .fields = rejected("486", "Busy Here", noReason),
            .section = "Server={far}\nRegistrar={registrar}\nUser=telvarin\nPassword=secret\n",
            .reason = "User busy",
            .registrar = "registrar"});
    // Nothing listens at the server: a call would end in "Temporary failure".
    row("registration refused: no call", {.section = "Server={far}\nRegistrar={registrar}\n",
                                             .reason = "Call rejected",
                                             .registrar = "registrar_refuses"});
    // No process is started; the port from freePort stays unused.
    row("nothing listening (UDP)", {.reason = "Temporary failure"});
    row("nothing listening (TCP)", {.section = tcp, .reason = "Temporary failure"});
    // The far end stays silent for 8000 ms, longer than l2's own limit of 7000 ms, so l2 must give
    // up by itself.
    row("far end swallows everything: ends inside its limit",
        {.farEnd = "swallows_everything",
            .fields = field("SILENCE_MS", QString::number(limitMs(kRingSeconds) + 1000)),
            .reason = "No user responding"});
}

void TestL2Sip::callEndsWithReason()
{
    QFETCH(QString, farEnd);
    QFETCH(Fields, fields);
    QFETCH(QString, transport);
    QFETCH(QString, registrar);
    QFETCH(QByteArray, section);
    QFETCH(int, ring);
    QFETCH(QString, reason);
    QFETCH(QString, seen);
    QFETCH(QString, unseen);
    QFETCH(QString, said);

    sipp::FarEnd handset;
    // Used as is when no far end runs, so the server address points at a port nothing listens on.
    quint16 port = sipp::freePort();
    if (!farEnd.isEmpty()) {
        const QString failure = handset.start(scenario(farEnd), fields, transport);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // With a far end, its own port replaces the free one.
        port = handset.port();
    }
    // Left unstarted in most rows. Its address only matters when the section holds {registrar},
    // which only the registrar rows do.
    sipp::FarEnd registrarEnd;
    if (!registrar.isEmpty()) {
        const QString failure = registrarEnd.start(scenario(registrar));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    Dialler dialler;
    // The replacements are chained and change section in place.
    section.replace("{far}", "127.0.0.1:" + QByteArray::number(port))
        .replace("{port}", QByteArray::number(port))
        .replace("{registrar}", registrarEnd.address().toUtf8());
    const QString failure = dialler.writeStore(section);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The row's ring seconds go both on the command line and into the wait.
    const auto l2 = dialler.run(ringArguments(ring), {}, ring);
    QVERIFY2(l2.finished, l2.errors.constData());
    // 0: ended by itself, inside its limit.
    QVERIFY2(l2.exitCode == 0, l2.errors.constData());
    // An end whose port is 0 was never started and is skipped. Each started end must finish with
    // status 0, which means its scenario ran as written.
    for (sipp::FarEnd *end : {&handset, &registrarEnd}) {
        if (end->port() == 0)
            continue;
        // The far end gets ten seconds beyond l2's limit, e.g. 17000 ms for 5 ring seconds.
        const auto status = end->finish(limitMs(ring) + 10000);
        QVERIFY2(status == 0, qPrintable(end->report() + QString::fromLocal8Bit(l2.errors)));
    }
    // Checked only after the far ends are done, so no late traffic can still change anything.
    QCOMPARE(dialler.marker(), markerOf(reason));
    QCOMPARE(dialler.leftovers(), QStringList());
    // Only the handset's message log is searched; every row with a seen or unseen pattern also has
    // a far end.
    const QString wire = QString::fromLatin1(handset.messages());
    if (!seen.isEmpty())
        QVERIFY2(wire.contains(QRegularExpression(seen)), qPrintable(wire));
    if (!unseen.isEmpty())
        QVERIFY2(!wire.contains(QRegularExpression(unseen)), qPrintable(wire));
    // An empty said is contained in any output, so rows without one pass this check.
    QVERIFY2(l2.errors.contains(said.toUtf8()), l2.errors.constData());
}

// The program waits only so long for the end of an attempt: an answered call is reported as
// taken at once, while the handset still holds it, and not again when it ends.
void TestL2Sip::takenCallIsReportedWhileItLasts()
{
    // A far end that answers and lets l2 end the call after the ring time.
    sipp::FarEnd handset;
    const QString failure = handset.start(scenario(QStringLiteral("answered_we_hang_up")));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Dialler dialler;
    QVERIFY(dialler.writeStore("Server=" + handset.address().toUtf8() + '\n').isEmpty());

    // Started without waiting, so the marker can be polled while l2 still runs.
    QProcess &l2 = dialler.start(ringArguments());
    // The marker must appear within 5000 ms, the ring time, while the call is still up.
    QTRY_VERIFY_WITH_TIMEOUT(dialler.marker().has_value(), kRingSeconds * 1000);
    // A running l2 at this point shows the marker came during the call, not at its end.
    QCOMPARE(l2.state(), QProcess::Running);
    QCOMPARE(dialler.marker(), markerOf(QStringLiteral("Normal call clearing")));
    const auto result = dialler.finish();
    QVERIFY(result.finished);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(handset.finish(20000), std::optional<int>(0));
    // Exactly one mention on standard error: reported once when taken, not again when the call
    // ends.
    QCOMPARE(result.errors.count("Normal call clearing"), 1);
}

// The command line without an identity, as before: the marker holds the reason alone.
void TestL2Sip::oldCommandLineLeavesOneLine()
{
    sipp::FarEnd handset;
    const QString failure = handset.start(scenario(QStringLiteral("rejected")),
        {{QStringLiteral("STATUS"), QStringLiteral("486")},
            {QStringLiteral("PHRASE"), QStringLiteral("Busy Here")},
            {QStringLiteral("EXTRA_HEADER"), QStringLiteral("Subject: rejected")}});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Dialler dialler;
    QVERIFY(dialler.writeStore("Server=" + handset.address().toUtf8() + '\n').isEmpty());
    // Keeps "-22", "-0123" and "-5" and drops "-id42".
    const auto l2 = dialler.run(ringArguments().mid(0, 3));
    QCOMPARE(l2.exitCode, 0);
    QCOMPARE(handset.finish(20000), std::optional<int>(0));
    // Only the quoted reason line, with no identity line after it.
    QCOMPARE(dialler.marker(), std::optional<QByteArray>(quoted(QStringLiteral("User busy"))));
}

// A directory where disconnect.dat belongs: l2 ends with status 3 and says why.
void TestL2Sip::markerThatCannotBeWrittenFailsTheRun()
{
    Dialler dialler;
    // Nothing listens at this port; the run is about the marker, not the call.
    QVERIFY(dialler.writeStore("Server=127.0.0.1:" + QByteArray::number(sipp::freePort()) + '\n')
                .isEmpty());
    // A directory under the marker's name makes writing the file impossible.
    QVERIFY(QDir(dialler.workDir()).mkdir(QStringLiteral("disconnect.dat")));
    const auto l2 = dialler.run(ringArguments());
    QVERIFY(l2.finished);
    QCOMPARE(l2.exitCode, 3);
    QVERIFY2(l2.errors.contains("disconnect.dat not written"), l2.errors.constData());
    QVERIFY2(l2.errors.contains("directory"), l2.errors.constData());
    // Since leftovers() lists files only, this checks that no temporary file was left next to the
    // directory.
    QCOMPARE(dialler.leftovers(), QStringList());
}

// A far end that floods l2 with garbage while the handset rings writes next to nothing to
// standard error (the journal), whether sofia-sip's logging is off or turned up.
void TestL2Sip::floodingFarEndLeavesTheLogQuiet_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("debug"); // SOFIA_DEBUG, empty: unset
    QTest::addColumn<int>("bound"); // bytes of standard error at most

    // Each row gives the kind the Python script sends, SOFIA_DEBUG, and the byte bound on standard
    // error.
    QTest::newRow("STUN-like datagrams") << "stun"
                                         << "" << 1000;
    QTest::newRow("text datagrams") << "text"
                                    << "" << 1000;
    // With the library's logging turned up, far more output is allowed, but it stays bounded.
    QTest::newRow("text datagrams, sofia's logging turned up") << "text"
                                                               << "9" << 400000;
}

void TestL2Sip::floodingFarEndLeavesTheLogQuiet()
{
    QFETCH(QString, kind);
    QFETCH(QString, debug);
    QFETCH(int, bound);

    // freePort gives 0 when no port can be found, and a run on port 0 would tell nothing.
    const quint16 port = sipp::freePort();
    QVERIFY(port != 0);
    QProcess farEnd;
    // The script gets the port, the kind of flood and how long to run: 7000 / 1000 + 1 = 8
    // seconds.
    farEnd.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(TELVARIN_L2_SCENARIOS "/../flooding_far_end.py"), QString::number(port),
            kind, QString::number(limitMs(kRingSeconds) / 1000 + 1)});
    QVERIFY(farEnd.waitForStarted(10000));
    // Waits up to 10 s for the script's UDP socket, so l2 never starts before the flood can reach
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(sipp::portTaken(SOCK_DGRAM, port), 10000);
    Dialler dialler;
    QVERIFY(dialler.writeStore("Server=127.0.0.1:" + QByteArray::number(port) + '\n').isEmpty());
    QMap<QString, QString> environment;
    if (!debug.isEmpty())
        environment.insert(QStringLiteral("SOFIA_DEBUG"), debug);
    const auto l2 = dialler.run(ringArguments(), environment);
    // The script is stopped once l2 has ended and is not judged on its status.
    farEnd.kill();
    farEnd.waitForFinished();
    QVERIFY(l2.finished);
    QCOMPARE(l2.exitCode, 0);
    // On failure only the last 2000 bytes are shown, since the output may be large.
    QVERIFY2(l2.errors.size() <= bound, l2.errors.right(2000).constData());
    QCOMPARE(dialler.marker(), markerOf(QStringLiteral("No answer from user (user alerted)")));
}

// With sofia-sip's own logging turned up as far as it goes, the password, its Basic encoding
// and the Authorization header show nowhere.
void TestL2Sip::passwordStaysOutOfTheLogs_data()
{
    QTest::addColumn<QString>("farEnd");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("reason");

    // The far end checks for another password: a challenge answered with this one is turned
    // down with a second 401.
    QTest::newRow("digest") << QStringLiteral("digest")
                            << Fields {{QStringLiteral("VERDICT"), QStringLiteral("invalid")},
                                   {QStringLiteral("PASSWORD"), QStringLiteral("secret")},
                                   {QStringLiteral("OTHER_CHALLENGE"),
                                       QStringLiteral("Subject: challenge")}}
                            << QStringLiteral("Call rejected");
    QTest::newRow("Basic") << QStringLiteral("challenge_refused")
                           << Fields {{QStringLiteral("STATUS"), QStringLiteral("401")},
                                  {QStringLiteral("PHRASE"), QStringLiteral("Unauthorized")},
                                  {QStringLiteral("CHALLENGE"),
                                      QStringLiteral(
                                          "WWW-Authenticate: Basic realm=\"dect.test\"")}}
                           << QStringLiteral("Call rejected");
}

void TestL2Sip::passwordStaysOutOfTheLogs()
{
    QFETCH(QString, farEnd);
    QFETCH(Fields, fields);
    QFETCH(QString, reason);

    // A password unlike the one the far end accepts, so the challenge round is turned down and the
    // password is sent only in answer to it.
    const QByteArray password = "s3cr3t-Passw0rd";
    sipp::FarEnd handset;
    const QString failure = handset.start(scenario(farEnd), fields);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Dialler dialler;
    QVERIFY(dialler
                .writeStore("Server=" + handset.address().toUtf8()
                            + "\nUser=telvarin\nPassword=" + password + '\n')
                .isEmpty());

    // Every sofia-sip logging variable turned to its highest level, and transport logging switched
    // on.
    const auto l2 =
        dialler.run(ringArguments(), {{QStringLiteral("NUA_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("NTA_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("TPORT_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("SOFIA_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("IPTSEC_DEBUG"), QStringLiteral("9")},
                                         {QStringLiteral("TPORT_LOG"), QStringLiteral("1")}});
    QVERIFY(l2.finished);
    QCOMPARE(handset.finish(20000), std::optional<int>(0));
    // Proves the raised logging really printed messages, so the absence checks below mean
    // something.
    QVERIFY2(l2.errors.contains("INVITE sip:0123@"), "the log shows no messages");
    // Three strings that must not appear: the password, the Base64 form of user:password that
    // Basic credentials use, and the response= parameter of a Digest Authorization header.
    for (const QByteArray &secret :
        {password, ("telvarin:" + password).toBase64(), QByteArray("response=")})
        QVERIFY2(!l2.errors.contains(secret), l2.errors.constData());
    QCOMPARE(dialler.marker(), markerOf(reason));
}

// Rows: the certificate the TLS far end shows; whether it is from the CA of CaFile; the reason
// text. Only a certificate of a trusted CA, valid today, for the host l2 connects to gets the
// INVITE (which the far end turns down: busy).
void TestL2Sip::tlsServerIsVerified_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("why"); // on standard error

    // The why column is text l2 must print after "not trusted: ", empty for the accepted
    // certificate.
    QTest::newRow("good") << "good" << true << "User busy"
                          << "";
    QTest::newRow("wrong name") << "wrong-name" << true << "Temporary failure"
                                << "mismatch";
    QTest::newRow("self-signed") << "self-signed" << true << "Temporary failure"
                                 << "self-signed";
    QTest::newRow("expired") << "expired" << true << "Temporary failure"
                             << "expired";
    QTest::newRow("good, CA not trusted (system store)") << "good" << false << "Temporary failure"
                                                         << "local issuer";
}

void TestL2Sip::tlsServerIsVerified()
{
    QFETCH(QString, certificate);
    QFETCH(bool, trusted);
    QFETCH(QString, reason);
    QFETCH(QString, why);

    QVERIFY(m_certificates.isValid());
    const QDir dir(m_certificates.path());
    const QString openssl = QStringLiteral("openssl");
    // Generated only once, by the first row to run, into the temporary directory that outlives the
    // rows.
    if (!QFile::exists(dir.filePath(QStringLiteral("ca.pem")))) {
        // A CA, and server certificates: good (127.0.0.1, from the CA), for another name,
        // self-signed, and one that expired (made with the clock a month back).
        const QStringList ec {QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes")};
        const auto path = [&dir](const QString &name) { return dir.filePath(name); };
        // Self-signed CA valid for two days.
        QString failure = runCommand(
            openssl, QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + ec
                         + QStringList {QStringLiteral("-keyout"), path(QStringLiteral("ca.key")),
                             QStringLiteral("-out"), path(QStringLiteral("ca.pem")),
                             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                             QStringLiteral("/CN=Telvarin test CA")});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QFile extensions(path(QStringLiteral("ip.ext")));
        QVERIFY(extensions.open(QIODevice::WriteOnly));
        extensions.write("subjectAltName=IP:127.0.0.1\n");
        extensions.close();
        // The wrong-name certificate names only a DNS name, not the address l2 connects to.
        QFile wrongExtensions(path(QStringLiteral("wrong.ext")));
        QVERIFY(wrongExtensions.open(QIODevice::WriteOnly));
        wrongExtensions.write("subjectAltName=DNS:wrong.example\n");
        wrongExtensions.close();
        // libfaketime preloaded with FAKETIME -30d makes openssl see a clock 30 days back, so a
        // two-day certificate signed under it is already expired.
        QProcessEnvironment past = QProcessEnvironment::systemEnvironment();
        past.insert(QStringLiteral("LD_PRELOAD"),
            QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"));
        past.insert(QStringLiteral("FAKETIME"), QStringLiteral("-30d"));
        struct Server
        {
            QString name;
            QString subject;
            QString extensions;
            QProcessEnvironment environment;
        };
        // The three certificates signed by the CA; the self-signed one follows separately.
        for (const Server &server :
            {Server {QStringLiteral("good"), QStringLiteral("/CN=127.0.0.1"),
                 QStringLiteral("ip.ext"), QProcessEnvironment::systemEnvironment()},
                Server {QStringLiteral("wrong-name"), QStringLiteral("/CN=wrong.example"),
                    QStringLiteral("wrong.ext"), QProcessEnvironment::systemEnvironment()},
                Server {QStringLiteral("expired"), QStringLiteral("/CN=127.0.0.1"),
                    QStringLiteral("ip.ext"), past}}) {
            // Makes each server's key and certificate request under the real clock.
            failure = runCommand(
                openssl, QStringList {QStringLiteral("req")} + ec
                             + QStringList {QStringLiteral("-keyout"),
                                 path(server.name + QStringLiteral(".key")), QStringLiteral("-out"),
                                 path(server.name + QStringLiteral(".csr")),
                                 QStringLiteral("-subj"), server.subject});
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            // Signs the request with the CA; only this step uses the server's environment, so the
            // expired certificate gets its dates from the shifted clock. -CAcreateserial creates
            // the serial file the CA needs.
            failure = runCommand(openssl,
                {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    path(server.name + QStringLiteral(".csr")), QStringLiteral("-CA"),
                    path(QStringLiteral("ca.pem")), QStringLiteral("-CAkey"),
                    path(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    path(server.extensions), QStringLiteral("-out"),
                    path(server.name + QStringLiteral(".pem"))},
                server.environment);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        failure = runCommand(openssl,
            QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + ec
                + QStringList {QStringLiteral("-keyout"), path(QStringLiteral("self-signed.key")),
                    QStringLiteral("-out"), path(QStringLiteral("self-signed.pem")),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                    QStringLiteral("subjectAltName=IP:127.0.0.1")});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    const quint16 port = sipp::freePort();
    QVERIFY(port != 0);
    // Holds the log where the TLS script writes what it received.
    QTemporaryDir farDir;
    const QString log = farDir.filePath(QStringLiteral("received.log"));
    QProcess farEnd;
    // Merged channels so readAll shows why the script ended, whatever stream it wrote to.
    farEnd.setProcessChannelMode(QProcess::MergedChannels);
    // The script gets port, certificate, key, log path and how long to run: 7000 / 1000 + 2 = 9
    // seconds.
    farEnd.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(TELVARIN_L2_SCENARIOS "/../tls_far_end.py"), QString::number(port),
            dir.filePath(certificate + QStringLiteral(".pem")),
            dir.filePath(certificate + QStringLiteral(".key")), log,
            QString::number(limitMs(kRingSeconds) / 1000 + 2)});
    QVERIFY(farEnd.waitForStarted(10000));
    // Python and its TLS context take a while on a loaded machine; a far end that ended says
    // why.
    QTRY_VERIFY2_WITH_TIMEOUT(sipp::portTaken(SOCK_STREAM, port)
                                  || farEnd.state() == QProcess::NotRunning,
        qPrintable(QString::fromUtf8(farEnd.readAll())), 30000);
    // A script that ended instead of listening fails the row with its own output.
    QVERIFY2(farEnd.state() == QProcess::Running, qPrintable(QString::fromUtf8(farEnd.readAll())));

    Dialler dialler;
    // transport=tls, so l2 connects over TLS and must verify the certificate.
    QByteArray section = "Server=127.0.0.1:" + QByteArray::number(port) + ";transport=tls\n";
    // Without CaFile, l2 has only its system store, where the test CA is unknown; that row expects
    // "local issuer".
    if (trusted)
        section += "CaFile=" + dir.filePath(QStringLiteral("ca.pem")).toUtf8() + '\n';
    QVERIFY(dialler.writeStore(section).isEmpty());
    const auto l2 = dialler.run(ringArguments());
    QVERIFY2(l2.finished, l2.errors.constData());
    QVERIFY2(l2.exitCode == 0, l2.errors.constData());
    // Only the accepted row waits for the script to end by itself; rejecting rows kill it straight
    // away.
    if (why.isEmpty())
        QVERIFY(farEnd.waitForFinished(limitMs(kRingSeconds) + 10000));
    farEnd.kill();
    farEnd.waitForFinished();
    QFile received(log);
    // An empty log when the script wrote none, e.g. when l2 refused the handshake.
    const QByteArray wire = received.open(QIODevice::ReadOnly) ? received.readAll() : QByteArray();
    QVERIFY2(
        dialler.marker() == markerOf(reason), qPrintable(QString::fromLocal8Bit(l2.errors + wire)));
    // Accepted certificate: the INVITE and Contact must use the sips scheme, and the script must
    // exit with 0.
    if (reason == QStringLiteral("User busy")) {
        QVERIFY2(
            wire.contains("INVITE sips:0123@127.0.0.1:" + QByteArray::number(port) + " SIP/2.0"),
            wire.constData());
        QVERIFY2(wire.contains("Contact: <sips:"), wire.constData());
        QCOMPARE(farEnd.exitCode(), 0);
    } else {
        // Rejected certificate: no INVITE may reach the far end, and l2 must say why.
        QVERIFY2(!wire.contains("INVITE"), wire.constData());
        QVERIFY2(l2.errors.contains("not trusted: ") && l2.errors.contains(why.toUtf8()),
            l2.errors.constData());
    }
}

// Settings that cannot be used end the attempt at once: "Temporary failure", exit status 2,
// a message that says why.
void TestL2Sip::unusableSettingsEndTheAttempt_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<QByteArray>("message");

    // An int so it fits the table's int column; the test turns it back into permissions.
    const int ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QTest::newRow("no server") << QByteArray("User=telvarin\n") << ownerOnly
                               << QByteArray("no SIP server");
    // Group and other read bits on a store that holds a password make l2 refuse it.
    QTest::newRow("password in a store others may read")
        << QByteArray("Server=127.0.0.1:9\nUser=telvarin\nPassword=secret\n")
        << (ownerOnly | QFile::ReadGroup | QFile::ReadOther) << QByteArray("chmod 600");
    QTest::newRow("password with a comma in a store others may read")
        << QByteArray("Server=127.0.0.1:9\nUser=telvarin\nPassword=secret,x\n")
        << (ownerOnly | QFile::ReadGroup | QFile::ReadOther) << QByteArray("chmod 600");
    QTest::newRow("colon in the password")
        << QByteArray("Server=127.0.0.1:9\nUser=telvarin\nPassword=a:b\n") << ownerOnly
        << QByteArray("colon");
    QTest::newRow("empty password") << QByteArray("Server=127.0.0.1:9\nUser=telvarin\nPassword=\n")
                                    << ownerOnly << QByteArray("Password in section [SIP]");
    QTest::newRow("password with an unclosed quote")
        << QByteArray("Server=127.0.0.1:9\nUser=telvarin\nPassword=\"secret\n") << ownerOnly
        << QByteArray("Password in section [SIP]");
    QTest::newRow("CA file that cannot be read")
        << QByteArray("Server=127.0.0.1:9;transport=tls\nCaFile=/nonexistent/ca.pem\n") << ownerOnly
        << QByteArray("CaFile");
}

void TestL2Sip::unusableSettingsEndTheAttempt()
{
    QFETCH(QByteArray, section);
    QFETCH(int, permissions);
    QFETCH(QByteArray, message);

    Dialler dialler;
    // The int from the row is turned back into permissions for the store file.
    QVERIFY(dialler.writeStore(section, QFile::Permissions(permissions)).isEmpty());
    const auto l2 = dialler.run(ringArguments());
    QVERIFY(l2.finished);
    // Status 2 for settings that cannot be used.
    QCOMPARE(l2.exitCode, 2);
    QVERIFY2(l2.errors.contains(message), l2.errors.constData());
    // No row's message may echo the password from the store.
    QVERIFY(!l2.errors.contains("secret"));
    // Even a refused attempt leaves a marker, with the reason and the identity.
    QCOMPARE(dialler.marker(), markerOf(QStringLiteral("Temporary failure")));
}

void TestL2Sip::badArgumentsWriteNothing_data()
{
    QTest::addColumn<QStringList>("arguments");

    // Each row is a command line l2 must refuse before anything else.
    QTest::newRow("none") << QStringList();
    const auto row = [](const char *name, const char *line) {
        // The line is split on spaces, empty parts skipped.
        QTest::newRow(name) << QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
    };
    row("two", "-22 -0123");
    row("fourth not an identity", "-22 -0123 -45 -1");
    row("identity 0", "-22 -0123 -45 -id0");
    row("five", "-22 -0123 -45 -id1 -id2");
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
    // A usable store, so the refusal can come only from the arguments.
    QVERIFY(dialler.writeStore("Server=127.0.0.1:9\n").isEmpty());
    const auto l2 = dialler.run(arguments);
    QVERIFY(l2.finished);
    QCOMPARE(l2.exitCode, 2);
    // Standard error must begin with the usage line.
    QVERIFY2(l2.errors.startsWith("usage: l2 "), l2.errors.constData());
    // A refused command line leaves no marker at all.
    QCOMPARE(dialler.marker(), std::nullopt);
}

// l2 --options, the installer's check of the SIP server: one OPTIONS request, its answer on
// standard output, nothing written to the working directory. The far end: a SIPp scenario,
// "silent" (a socket that takes the request and says nothing), or none (nothing listens).
void TestL2Sip::optionsAsksTheServer_data()
{
    QTest::addColumn<QString>("farEnd");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // a regular expression
    QTest::addColumn<QByteArray>("said"); // on standard error

    const auto answer = [](const char *status, const char *phrase) {
        return Fields {{QStringLiteral("STATUS"), QString::fromLatin1(status)},
            {QStringLiteral("PHRASE"), QString::fromLatin1(phrase)}};
    };
    // An empty far end: nothing is started and the server points at a free port.
    const QString none;
    // Anchored at both ends, so the output is exactly one line of method, URI and answer.
    QTest::newRow("200") << QStringLiteral("options") << answer("200", "OK")
                         << QStringLiteral("udp") << QByteArray("Server={far}\n") << 0
                         << QStringLiteral("^OPTIONS sip:127\\.0\\.0\\.1:\\d+: 200 OK\n$")
                         << QByteArray();
    QTest::newRow("a refusal is an answer")
        << QStringLiteral("options") << answer("405", "Method Not Allowed") << QStringLiteral("udp")
        << QByteArray("Server={far}\nUser=telvarin\nPassword=secret\n") << 0
        << QStringLiteral(": 405 Method Not Allowed\n$") << QByteArray();
    QTest::newRow("over TCP") << QStringLiteral("options") << answer("200", "OK")
                              << QStringLiteral("tcp") << QByteArray("Server={far};transport=tcp\n")
                              << 0 << QStringLiteral(";transport=tcp: 200 OK\n$") << QByteArray();
    // No answer gives status 4 and the address in the message.
    QTest::newRow("nothing listens")
        << none << Fields() << QStringLiteral("udp") << QByteArray("Server={far}\n") << 4
        << QStringLiteral("^$") << QByteArray("no answer from 127.0.0.1:");
    // A socket that takes the request and never answers also gives status 4, with the wait named
    // in the message.
    QTest::newRow("silent server")
        << QStringLiteral("silent") << Fields() << QStringLiteral("udp")
        << QByteArray("Server={far}\n") << 4 << QStringLiteral("^$") << QByteArray("within 5 s");
    // The reserved .invalid top-level domain never resolves, so this row gives status 5 without
    // any network answer.
    QTest::newRow("name that does not resolve")
        << none << Fields() << QStringLiteral("udp") << QByteArray("Server=telvarin.invalid:5060\n")
        << 5 << QStringLiteral("^$") << QByteArray("telvarin.invalid:5060 does not resolve");
    // No server in the store gives status 2, as in the unusable-settings test.
    QTest::newRow("no server") << none << Fields() << QStringLiteral("udp")
                               << QByteArray("User=telvarin\n") << 2 << QStringLiteral("^$")
                               << QByteArray("no SIP server");
}

void TestL2Sip::optionsAsksTheServer()
{
    QFETCH(QString, farEnd);
    QFETCH(Fields, fields);
    QFETCH(QString, transport);
    QFETCH(QByteArray, section);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QByteArray, said);

    sipp::FarEnd server;
    // Stays -1 unless the silent row binds a socket.
    int silent = -1;
    quint16 port = sipp::freePort();
    if (farEnd == u"silent") {
        // Binds a UDP socket that nobody reads, returns its port and puts the descriptor in
        // silent.
        port = sipp::bindLocal(SOCK_DGRAM, 0, silent);
        QVERIFY(port != 0);
    } else if (!farEnd.isEmpty()) {
        const QString failure = server.start(scenario(farEnd), fields, transport);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        port = server.port();
    }
    // The guard closes the descriptor on every way out, including the early returns of a failing
    // QVERIFY.
    const auto closeSilent = qScopeGuard([silent] {
        if (silent >= 0)
            ::close(silent);
    });
    Dialler dialler;
    // Only {far} is used in these sections.
    section.replace("{far}", "127.0.0.1:" + QByteArray::number(port));
    QVERIFY(dialler.writeStore(section).isEmpty());

    // The --options argument alone, with no dialling arguments.
    const auto l2 = dialler.run({QStringLiteral("--options")});
    QVERIFY2(l2.finished, l2.errors.constData());
    QVERIFY2(l2.exitCode == exitCode, l2.errors.constData());
    QVERIFY2(
        QString::fromUtf8(l2.output).contains(QRegularExpression(output)), l2.output.constData());
    QVERIFY2(l2.errors.contains(said), l2.errors.constData());
    // The refusal row's store holds this password, and it must not show up.
    QVERIFY(!l2.errors.contains("secret"));
    // --options writes neither the marker nor any other file in the working directory.
    QCOMPARE(dialler.marker(), std::nullopt);
    QCOMPARE(dialler.leftovers(), QStringList());
    // Only a started SIPp far end has a port; its scenario must end with status 0.
    if (server.port() != 0)
        QVERIFY2(server.finish(10000) == 0, qPrintable(server.report()));
}

TELVARIN_TEST_MAIN(TestL2Sip)

#include "tst_l2sip.moc"
