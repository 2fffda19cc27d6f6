#include "adapters/DeviceRefusal.h"
#include "support/TestMain.h"

#include <cerrno>

// A serial device that the service's sandbox refuses: the open fails with EPERM, and the
// technician is told that the device is not in the unit's DeviceAllow list and given the
// drop-in that admits it. Other failures of the open get no such advice.
class TestDeviceRefusal : public QObject
{
    Q_OBJECT
private slots:
    void adviceOnlyForTheSandboxRefusal_data();
    void adviceOnlyForTheSandboxRefusal();
};

void TestDeviceRefusal::adviceOnlyForTheSandboxRefusal_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("advised");
    QTest::newRow("refused by the device cgroup (EPERM)") << EPERM << true;
    QTest::newRow("file permissions (EACCES)") << EACCES << false;
    QTest::newRow("no such device (ENOENT)") << ENOENT << false;
    QTest::newRow("no driver (ENXIO)") << ENXIO << false;
}

void TestDeviceRefusal::adviceOnlyForTheSandboxRefusal()
{
    QFETCH(int, error);
    QFETCH(bool, advised);
    const QString device = QStringLiteral("/dev/ttyXR0");
    const QString advice = deviceRefusalAdvice(device, qt_error_string(error));
    if (!advised) {
        QCOMPARE(advice, QString());
        return;
    }
    const QStringList lines = advice.split(u'\n');
    QCOMPARE(lines.first(), QString()); // it follows the error text on a line of its own
    QVERIFY2(lines.at(1).contains(QStringLiteral("nicht in der DeviceAllow-Liste"))
                 && lines.at(1).contains(QStringLiteral("systemctl edit telvarin")),
        qPrintable(advice));
    // The drop-in as it is to be written.
    const qsizetype section = lines.indexOf(QStringLiteral("[Service]"));
    QVERIFY2(
        section > 0 && lines.value(section + 1) == QStringLiteral("DeviceAllow=/dev/ttyXR0 rw"),
        qPrintable(advice));
}

TELVARIN_TEST_MAIN(TestDeviceRefusal)
#include "tst_devicerefusal.moc"
