// The CAPI controller simulator driven through the real libcapi20, and the
// stand-in for the line-2 dialler.

#include "support/TestMain.h"

#include <capi20.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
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

QByteArray disconnectReq(quint16 applId, const QByteArray &plci)
{
    return le16(13) + le16(applId) + QByteArray::fromHex("04800000") + plci + QByteArray(1, '\0');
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

    // The first log line starting with `prefix` and containing `part`, waiting
    // for more output as long as needed; empty when none came in time.
    QByteArray waitForLine(const QByteArray &prefix, const QByteArray &part = {})
    {
        const QDeadlineTimer deadline(kWaitMs);
        for (qsizetype seen = 0;; ++seen) {
            while (seen == lines_.size()) {
                if (process_.canReadLine())
                    lines_.append(process_.readLine());
                else if (deadline.hasExpired()
                         || !process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                    return {};
            }
            if (lines_[seen].startsWith(prefix) && lines_[seen].contains(part))
                return lines_[seen];
        }
    }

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

    void callThroughLibcapi20_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("plci");
        // The messages after the CONNECT_REQ (message number 7), up to and
        // including the DISCONNECT_CONF; AAAA stands for the ApplID.
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("taken after ringing")
            << "conf=0,info,active@50,disconnect=0x3490@300"
            << "01010000"
            << QStringList {"0e00 AAAA 0281 0700 01010000 0000", // CONNECT_CONF, Info 0
                   "0f00 AAAA 0882 0100 01010000 0180 00", // INFO_IND ALERTING
                   "0f00 AAAA 0382 0200 01010000 000000", // CONNECT_ACTIVE_IND
                   "0e00 AAAA 0482 0300 01010000 9034", // DISCONNECT_IND 0x3490
                   "0e00 AAAA 0481 0000 01010000 0000"}; // DISCONNECT_CONF
        QTest::newRow("busy") << "conf=0,disconnect=0x3491@100"
                              << "01010000"
                              << QStringList {"0e00 AAAA 0281 0700 01010000 0000",
                                     "0e00 AAAA 0482 0100 01010000 9134",
                                     "0e00 AAAA 0481 0000 01010000 0000"};
        QTest::newRow("refused") << "conf=0x2001"
                                 << "01000000"
                                 << QStringList {"0e00 AAAA 0281 0700 01000000 0120",
                                        "0e00 AAAA 0481 0000 01000000 0000"};
    }

    void callThroughLibcapi20()
    {
        QFETCH(QString, script);
        QFETCH(QString, plci);
        QFETCH(QStringList, expected);
        const quint16 wantedApplId = testApplId();
        Simulator simulator({"--applid", QString::number(wantedApplId), "--call", script});
        const quint16 port = simulator.port();
        QVERIFY(port != 0);
        QVERIFY(writeCapiConfig(home_.path(), port));

        QCOMPARE(capi20_isinstalled(), 0U);
        unsigned applId = 0;
        QCOMPARE(capi20_register(2, 7, 2048, &applId), 0U);
        QCOMPARE(applId, unsigned {wantedApplId});
        const QByteArray applIdHex = le16(wantedApplId).toHex();

        const QByteArray request = connectReq(wantedApplId, 7);
        QVERIFY(put(applId, request));
        QVERIFY(!simulator.waitForLine("recv CONNECT_REQ", " bytes=" + request.toHex() + '\n')
                     .isEmpty());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (i == expected.size() - 1)
                QVERIFY(
                    put(applId, disconnectReq(wantedApplId, QByteArray::fromHex(plci.toLatin1()))));
            QCOMPARE(take(applId).toHex(),
                expected[i].toLatin1().replace("AAAA", applIdHex).replace(" ", ""));
        }

        QCOMPARE(capi20_release(applId), 0U);
        QVERIFY(!simulator.waitForLine("release", " applid=" + QByteArray::number(wantedApplId))
                     .isEmpty());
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
};

TELVARIN_TEST_MAIN(TstCapiSim)

#include "tst_capisim.moc"
