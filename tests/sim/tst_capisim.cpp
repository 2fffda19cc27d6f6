// The CAPI controller simulator driven through the real libcapi20, and the
// stand-in for the line-2 dialler.

#include "support/TestMain.h"

#include <capi20.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

constexpr int kWaitMs = 5000;
// libcapi20 copies a fixed block from the caller's buffer whatever the length.
constexpr qsizetype kPutBufferSize = 2176;

// ApplIDs live in a table that libcapi20 shares between processes: this test
// takes its own from 900..999, apart from other tests and other runs.
quint16 testApplId()
{
    return static_cast<quint16>(900 + QCoreApplication::applicationPid() % 100);
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// CONNECT_REQ for called number 0123 from MSN 21, controller 1, CIP 1.
QByteArray connectReq(quint16 applId, quint16 number)
{
    return le16(41) + le16(applId) + QByteArray::fromHex("0280") + le16(number)
           + QByteArray::fromHex("01000000" // controller
                                 "0100" // CIP value: speech
                                 "058030313233" // called party number
                                 "0401803231" // calling party number
                                 "0000" // subaddresses
                                 "09010001000000000000" // B protocol
                                 "00000000"); // BC, LLC, HLC, additional info
}

// The simulator on a free port of 127.0.0.1, with its log read as it comes.
class Simulator
{
public:
    explicit Simulator(const QStringList &arguments)
    {
        process_.start(QStringLiteral(TELVARIN_CAPI_SIM), QStringList {"--port", "0"} + arguments);
    }

    // The port from the "listening" line, 0 if it never came.
    quint16 port()
    {
        const QByteArray line = waitForLine("listening port=");
        return static_cast<quint16>(line.mid(line.indexOf('=') + 1).trimmed().toUInt());
    }

    // The first log line after the one found last that starts with `prefix` and contains
    // `part`, waiting for more output as long as needed; empty when none came in time.
    QByteArray waitForLine(const QByteArray &prefix, const QByteArray &part = {})
    {
        const QDeadlineTimer deadline(kWaitMs);
        for (;; ++next_) {
            while (next_ == lines_.size()) {
                if (process_.canReadLine())
                    lines_.append(process_.readLine());
                else if (deadline.hasExpired()
                         || !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                    return {};
            }
            if (lines_[next_].startsWith(prefix) && lines_[next_].contains(part))
                return lines_[next_++];
        }
    }

    // The lines read so far.
    QByteArray log() const { return lines_.join(); }

    // SIGTERM; true if the simulator then ended on its own, reporting it.
    bool stop()
    {
        process_.terminate();
        return process_.waitForFinished(kWaitMs) && process_.exitStatus() == QProcess::NormalExit
               && process_.exitCode() == 0 && !waitForLine("exit reason=signal").isEmpty();
    }

    ~Simulator()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWaitMs);
        }
    }

private:
    QProcess process_;
    QByteArrayList lines_;
    qsizetype next_ = 0;
};

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// libcapi20's configuration in `home`: the controller at 127.0.0.1:port.
bool writeCapiConfig(const QString &home, quint16 port)
{
    return writeFile(QDir(home).filePath(".capi20rc"),
        "REMOTE fritzbox 127.0.0.1 " + QByteArray::number(port) + "\nTRACELEVEL 0\n");
}

QStringList callArguments(const QStringList &calls)
{
    QStringList arguments;
    for (const QString &call : calls)
        arguments << "--call" << call;
    return arguments;
}

// The message of an exchange step ("> ..." or "< ...").
QByteArray stepMessage(const QString &step, quint16 applId)
{
    const QString text = step.mid(1).trimmed();
    if (text.startsWith(QStringLiteral("connect ")))
        return connectReq(applId,
            qFromLittleEndian<quint16>(QByteArray::fromHex(text.mid(8).toLatin1()).constData()));
    return QByteArray::fromHex(
        text.toLatin1().replace("AAAA", le16(applId).toHex()).replace(" ", ""));
}

bool put(unsigned applId, const QByteArray &message)
{
    QByteArray buffer = message + QByteArray(kPutBufferSize - message.size(), '\0');
    return capi20_put_message(applId, reinterpret_cast<unsigned char *>(buffer.data())) == 0;
}

// The next message for the application, empty if none came in time.
QByteArray take(unsigned applId)
{
    timeval timeout {kWaitMs / 1000, 0};
    if (capi20_waitformessage(applId, &timeout) != 0)
        return {};
    unsigned char *message = nullptr;
    if (capi20_get_message(applId, &message) != 0 || message == nullptr)
        return {};
    const auto length = qFromLittleEndian<quint16>(message);
    return QByteArray(reinterpret_cast<const char *>(message), length);
}

} // namespace

class TstCapiSim : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("HOME", QFile::encodeName(home_.path()));
    }

    // A conversation with the simulator through libcapi20, one step at a time: "> MESSAGE"
    // puts a message, "< MESSAGE" takes the next one and compares it. MESSAGE is hex with
    // AAAA for the ApplID, or "connect NNNN" for the CONNECT_REQ with message number NNNN.
    // A message that should not come would come before the next one expected, so the steps
    // also show what is left out.
    void exchangeThroughLibcapi20_data()
    {
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QByteArrayList>("logged"); // a log line's start and a part of it

        QTest::newRow("taken after ringing, released by the response")
            << QStringList {"conf=0,info,active@50,disconnect=0x3490@300"}
            << QStringList {"> connect 0700", //
                   "< 0e00 AAAA 0281 0700 01010000 0000", // CONNECT_CONF, Info 0
                   "< 0f00 AAAA 0882 0100 01010000 0180 00", // INFO_IND ALERTING
                   "< 0f00 AAAA 0382 0200 01010000 000000", // CONNECT_ACTIVE_IND
                   "< 0e00 AAAA 0482 0300 01010000 9034", // DISCONNECT_IND 0x3490
                   "> 0d00 AAAA 0480 0000 01010000 00", // DISCONNECT_REQ
                   "< 0e00 AAAA 0481 0000 01010000 0000", // DISCONNECT_CONF, no second IND
                   "> 0c00 AAAA 0483 0300 01010000", // DISCONNECT_RESP: the PLCI is free
                   "> 0d00 AAAA 0480 0000 01010000 00", "< 0e00 AAAA 0481 0000 01010000 0220"}
            // illegal PLCI
            << QByteArrayList {"recv DISCONNECT_RESP", "msgnr=3 plci=0x00000101 call=1"};
        QTest::newRow("busy") << QStringList {"conf=0,disconnect=0x3491@100"}
                              << QStringList {"> connect 0700",
                                     "< 0e00 AAAA 0281 0700 01010000 0000",
                                     "< 0e00 AAAA 0482 0100 01010000 9134",
                                     "> 0d00 AAAA 0480 0000 01010000 00",
                                     "< 0e00 AAAA 0481 0000 01010000 0000",
                                     "> connect 0800", // the next call's PLCI counts on
                                     "< 0e00 AAAA 0281 0800 01020000 0000",
                                     "< 0e00 AAAA 0482 0200 01020000 9134"}
                              << QByteArrayList();
        QTest::newRow("refused") << QStringList {"conf=0x2001"}
                                 << QStringList {"> connect 0700",
                                        "< 0e00 AAAA 0281 0700 01000000 0120",
                                        "> 0d00 AAAA 0480 0000 01000000 00",
                                        "< 0e00 AAAA 0481 0000 01000000 0220"}
                                 << QByteArrayList();
        // The first request is swallowed: the next one's CONNECT_CONF is the first message back.
        QTest::newRow("never confirmed") << QStringList {"conf=none", "conf=0x2001"}
                                         << QStringList {"> connect 0700", "> connect 0800",
                                                "< 0e00 AAAA 0281 0800 01000000 0120"}
                                         << QByteArrayList {"recv CONNECT_REQ", "msgnr=8 call=2"};
        // The application hangs up before the script's INFO_IND and DISCONNECT_IND: they never
        // come, though the next call's come later than they would have.
        QTest::newRow("hung up while ringing")
            << QStringList {"conf=0,info@300,disconnect=0x3491@300"}
            << QStringList {"> connect 0700", "< 0e00 AAAA 0281 0700 01010000 0000",
                   "> 0d00 AAAA 0480 0000 01010000 00", "< 0e00 AAAA 0481 0000 01010000 0000",
                   "< 0e00 AAAA 0482 0100 01010000 0000", // the hang-up, Reason 0
                   "> 0c00 AAAA 0483 0100 01010000", "> connect 0800",
                   "< 0e00 AAAA 0281 0800 01020000 0000", "< 0f00 AAAA 0882 0200 01020000 0180 00",
                   "< 0e00 AAAA 0482 0300 01020000 9134"}
            << QByteArrayList {"burst", "messages=2"};
        QTest::newRow("hang-up answered with 0x3490, asked twice")
            << QStringList {"conf=0,disconnect=none,hangup=0x3490"}
            << QStringList {"> connect 0700", "< 0e00 AAAA 0281 0700 01010000 0000",
                   "> 0d00 AAAA 0480 0000 01010000 00", "< 0e00 AAAA 0481 0000 01010000 0000",
                   "< 0e00 AAAA 0482 0100 01010000 9034", "> 0d00 AAAA 0480 0000 01010000 00",
                   "< 0e00 AAAA 0481 0000 01010000 0000", // and no second IND
                   "> 0c00 AAAA 0483 0100 01010000", "> 0d00 AAAA 0480 0000 01010000 00",
                   "< 0e00 AAAA 0481 0000 01010000 0220"}
            << QByteArrayList();
        // The hang-up is answered 400 ms late: the next call has begun and ended meanwhile.
        QTest::newRow("late hang-up answer")
            << QStringList {"conf=0,disconnect=none,hangup=0@400", "conf=0,disconnect=0x3491@100"}
            << QStringList {"> connect 0700", "< 0e00 AAAA 0281 0700 01010000 0000",
                   "> 0d00 AAAA 0480 0000 01010000 00", "< 0e00 AAAA 0481 0000 01010000 0000",
                   "> connect 0800", "< 0e00 AAAA 0281 0800 01020000 0000",
                   "< 0e00 AAAA 0482 0100 01020000 9134", "< 0e00 AAAA 0482 0200 01010000 0000"}
            << QByteArrayList();
        QTest::newRow("burst of indications")
            << QStringList {"conf=0,info*3@100,active@100,disconnect=0x3490@100"}
            << QStringList {"> connect 0700", "< 0e00 AAAA 0281 0700 01010000 0000",
                   "< 0f00 AAAA 0882 0100 01010000 0180 00",
                   "< 0f00 AAAA 0882 0200 01010000 0180 00",
                   "< 0f00 AAAA 0882 0300 01010000 0180 00",
                   "< 0f00 AAAA 0382 0400 01010000 000000", "< 0e00 AAAA 0482 0500 01010000 9034"}
            << QByteArrayList {"burst", "messages=5"};
    }

    void exchangeThroughLibcapi20()
    {
        QFETCH(QStringList, calls);
        QFETCH(QStringList, steps);
        QFETCH(QByteArrayList, logged);
        const quint16 wantedApplId = testApplId();
        Simulator simulator(
            QStringList {"--applid", QString::number(wantedApplId)} + callArguments(calls));
        const quint16 port = simulator.port();
        QVERIFY(port != 0);
        QVERIFY(writeCapiConfig(home_.path(), port));

        QCOMPARE(capi20_isinstalled(), 0U);
        unsigned applId = 0;
        QCOMPARE(capi20_register(2, 7, 2048, &applId), 0U);
        // libcapi20 refuses a second registration under an ApplID this process still holds.
        auto release = qScopeGuard([&] {
            capi20_release(applId);
            if (QTest::currentTestFailed())
                qWarning().noquote() << "simulator:\n" + simulator.log();
        });
        QCOMPARE(applId, unsigned {wantedApplId});
        for (const QString &step : std::as_const(steps)) {
            const QByteArray message = stepMessage(step, wantedApplId);
            if (step.startsWith(u'>'))
                QVERIFY2(put(applId, message), qPrintable(step));
            else
                QCOMPARE(take(applId).toHex(), message.toHex());
        }
        if (!logged.isEmpty())
            QVERIFY2(!simulator.waitForLine(logged.front(), logged.back()).isEmpty(),
                logged.join(" ... "));

        release.dismiss();
        QCOMPARE(capi20_release(applId), 0U);
        QVERIFY(!simulator.waitForLine("release", " applid=" + QByteArray::number(wantedApplId))
                     .isEmpty());
        QVERIFY(simulator.stop());
    }

    // A restarted controller drops its applications, refuses connections while it is away
    // and then takes a new registration on the same port, numbering its PLCIs from 1 again.
    void restartComesBackOnTheSamePort()
    {
        const quint16 firstApplId = testApplId();
        Simulator simulator({"--applid", QString::number(firstApplId), "--call",
            "conf=0,disconnect=0x3491@50,restart=1500@100", "--call", "conf=0,disconnect=none"});
        const quint16 port = simulator.port();
        QVERIFY(port != 0);
        QVERIFY(writeCapiConfig(home_.path(), port));
        unsigned applId = 0;
        QCOMPARE(capi20_register(2, 7, 2048, &applId), 0U);
        QVERIFY(put(applId, connectReq(firstApplId, 7)));
        QCOMPARE(take(applId).mid(4, 2).toHex(), "0281");
        QCOMPARE(take(applId).mid(4, 2).toHex(), "0482");

        const QByteArray portField = " port=" + QByteArray::number(port);
        QVERIFY(!simulator.waitForLine("restart", portField + " down_ms=1500").isEmpty());
        QVERIFY(!simulator.waitForLine("drop conn=1").isEmpty());
        unsigned refused = 0;
        QVERIFY(capi20_register(2, 7, 2048, &refused) != 0);
        QVERIFY(!simulator.waitForLine("listening", portField).isEmpty());

        unsigned again = 0;
        QCOMPARE(capi20_register(2, 7, 2048, &again), 0U);
        QCOMPARE(again, unsigned {firstApplId} + 1);
        QVERIFY(put(again, connectReq(static_cast<quint16>(again), 8)));
        QCOMPARE(take(again).mid(4, 10).toHex(), "0281080001010000"
                                                 "0000");
        QCOMPARE(capi20_release(again), 0U);
        QVERIFY(simulator.stop());
    }

    void lineTwoStandIn()
    {
        QTemporaryDir programDir;
        QVERIFY(programDir.isValid());
        QDir dir(programDir.path());
        QVERIFY(writeFile(dir.filePath("l2_sim.conf"),
            "# two calls\ndelay_ms=20\nreason=User busy|Normal call clearing\n"));
        const QStringList arguments {"-22", "-0123 Zi. 5", "-45"};

        for (const QByteArray &reason :
            {QByteArray("User busy"), QByteArray("Normal call clearing")}) {
            QFile::remove(dir.filePath("disconnect.dat"));
            QProcess l2;
            l2.setWorkingDirectory(dir.path());
            l2.start(QStringLiteral(TELVARIN_L2_SIM), arguments);
            QVERIFY(l2.waitForFinished(kWaitMs));
            QCOMPARE(l2.exitCode(), 0);
            QCOMPARE(readFile(dir.filePath("disconnect.dat")), '"' + reason + "\"\r\n");
        }
        QCOMPARE(
            readFile(dir.filePath("l2_calls.log")), "-22 -0123 Zi. 5 -45\n-22 -0123 Zi. 5 -45\n");
    }

    // The call identity of a fourth argument comes back as the marker's second line.
    void lineTwoStandInHandsBackTheIdentity_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("marker");

        QTest::newRow("three arguments")
            << QStringList {"-22", "-0123", "-45"} << QByteArray("\"User busy\"\r\n");
        QTest::newRow("with an identity") << QStringList {"-22", "-0123", "-45",
            "-id9223372036854775807"} << QByteArray("\"User busy\"\r\n9223372036854775807\r\n");
        QTest::newRow("identity without digits")
            << QStringList {"-22", "-0123", "-45", "-idx"} << QByteArray("\"User busy\"\r\n");
    }

    void lineTwoStandInHandsBackTheIdentity()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, marker);

        QTemporaryDir programDir;
        QVERIFY(programDir.isValid());
        QDir dir(programDir.path());
        QVERIFY(writeFile(dir.filePath("l2_sim.conf"), "delay_ms=0\nreason=User busy\n"));
        QProcess l2;
        l2.setWorkingDirectory(dir.path());
        l2.start(QStringLiteral(TELVARIN_L2_SIM), arguments);
        QVERIFY(l2.waitForFinished(kWaitMs));
        QCOMPARE(l2.exitCode(), 0);
        QCOMPARE(readFile(dir.filePath("disconnect.dat")), marker);
    }
};

TELVARIN_TEST_MAIN(TstCapiSim)

#include "tst_capisim.moc"
