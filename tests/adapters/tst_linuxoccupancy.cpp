#include "adapters/LinuxOccupancy.h"
#include "support/PtyPair.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

// Who holds a device or a TCP port, seen on this machine with this test as the holder: a
// pseudo-terminal it has open, a lock file in a lock directory of the test's own, a port its
// server listens on.

namespace {

// This process as the adapter names it: by its program file's whole name, which the kernel's
// own name of the process (/proc/self/comm) would cut to 15 characters.
ProcessHolder ourselves()
{
    return {QCoreApplication::applicationPid(),
        QFileInfo(QCoreApplication::applicationFilePath()).fileName()};
}

// The id of a process that has ended.
qint64 endedPid()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForFinished();
    return process.processId() > 0 ? process.processId() : 999999;
}

} // namespace

class TestLinuxOccupancy : public QObject
{
    Q_OBJECT
private slots:
    void openDeviceIsHeld();
    void lockFileNamesItsHolder_data();
    void lockFileNamesItsHolder();
    void listeningAddress_data();
    void listeningAddress();
};

// A pseudo-terminal made by socat, which holds both its sides: socat is the far end of the
// line, not a holder; this test, once it has the device open, is.
void TestLinuxOccupancy::openDeviceIsHeld()
{
    QTemporaryDir dir;
    PtyPair line;
    const QString device = dir.filePath(QStringLiteral("line"));
    const QString failure = line.start(device, dir.filePath(QStringLiteral("far")));
    if (!failure.isEmpty())
        QSKIP(qPrintable(failure));
    const LinuxOccupancy occupancy(QStringList {});
    QVERIFY(!occupancy.deviceHolder(device));

    const int opened = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(opened >= 0);
    const auto holder = occupancy.deviceHolder(device);
    ::close(opened);
    QVERIFY(holder);
    QCOMPARE(holder->pid, ourselves().pid);
    QCOMPARE(holder->program, ourselves().program);
}

// A lock file of Qt's form (pid, program, host) or of UUCP's (the pid in ten columns), named
// for the device's path below /dev, holds the device while its process lives.
void TestLinuxOccupancy::lockFileNamesItsHolder_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("lockName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("held");

    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    QTest::newRow("Qt's lock file")
        << QStringLiteral("/dev/ttyUSB7") << QStringLiteral("LCK..ttyUSB7") << pid + "\ntst\nhost\n"
        << true;
    QTest::newRow("UUCP's lock file")
        << QStringLiteral("/dev/ttyS9") << QStringLiteral("LCK..ttyS9")
        << QByteArray::number(QCoreApplication::applicationPid()).rightJustified(10, ' ') + '\n'
        << true;
    QTest::newRow("a stable name's lock file")
        << QStringLiteral("/dev/serial/by-id/usb-nurse-call")
        << QStringLiteral("LCK..serial_by-id_usb-nurse-call") << pid + "\n"
        << true;
    QTest::newRow("another device's lock file")
        << QStringLiteral("/dev/ttyS9") << QStringLiteral("LCK..ttyS8") << pid + "\n"
        << false;
    QTest::newRow("stale lock file") << QStringLiteral("/dev/ttyS9") << QStringLiteral("LCK..ttyS9")
                                     << QByteArray::number(endedPid()) + "\n"
                                     << false;
    QTest::newRow("lock file without a pid")
        << QStringLiteral("/dev/ttyS9") << QStringLiteral("LCK..ttyS9") << QByteArray("x\n")
        << false;
}

void TestLinuxOccupancy::lockFileNamesItsHolder()
{
    QFETCH(QString, device);
    QFETCH(QString, lockName);
    QFETCH(QByteArray, content);
    QFETCH(bool, held);

    QTemporaryDir locks;
    QFile lock(locks.filePath(lockName));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(content);
    lock.close();
    const LinuxOccupancy occupancy(
        QStringList {locks.filePath(QStringLiteral("none")), locks.path()});
    const auto holder = occupancy.deviceHolder(device);
    QCOMPARE(holder.has_value(), held);
    if (held) {
        QCOMPARE(holder->pid, ourselves().pid);
        QCOMPARE(holder->program, ourselves().program);
    }
}

void TestLinuxOccupancy::listeningAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("listen");
    QTest::addColumn<bool>("free");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<QString>("failure");

    QTest::newRow("free") << QStringLiteral("127.0.0.1") << false << true << false << QString();
    QTest::newRow("taken") << QStringLiteral("127.0.0.1") << true << false << true << QString();
    QTest::newRow("taken, IPv6 loopback asked")
        << QStringLiteral("::1") << true << false << true << QString();
    QTest::newRow("not an address of this machine")
        << QStringLiteral("192.0.2.77") << false << false << false
        << QStringLiteral("Cannot assign requested address");
    QTest::newRow("no address") << QStringLiteral("localhost") << false << false << false
                                << QStringLiteral("keine IP-Adresse");
}

void TestLinuxOccupancy::listeningAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, listen);
    QFETCH(bool, free);
    QFETCH(bool, ours);
    QFETCH(QString, failure);

    // A port that was free a moment ago; the server takes it on every address.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::Any, 0));
    const quint16 port = server.serverPort();
    if (!listen)
        server.close();
    const LinuxOccupancy occupancy;
    const Occupancy::Listening listening = occupancy.tryListening(address, port);
    QCOMPARE(listening.free, free);
    QCOMPARE(listening.failure, failure);
    QCOMPARE(listening.holder.has_value(), ours);
    if (ours)
        QCOMPARE(listening.holder->pid, ourselves().pid);
}

TELVARIN_TEST_MAIN(TestLinuxOccupancy)

#include "tst_linuxoccupancy.moc"
