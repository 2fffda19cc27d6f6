#include "adapters/QtSettingsStore.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

class TestQtSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void storeIsReadableByOwnerOnly_data();
    void storeIsReadableByOwnerOnly();
};

// The store holds the hashes of the login codes: whatever mode its file had, once the store is
// opened or written its owner alone may read it, and a value written is there at once.
void TestQtSettingsStore::storeIsReadableByOwnerOnly_data()
{
    QTest::addColumn<int>("mode"); // -1: no file yet
    QTest::newRow("no file") << -1;
    QTest::newRow("readable by all") << 0644;
    QTest::newRow("writable by all") << 0666;
}

void TestQtSettingsStore::storeIsReadableByOwnerOnly()
{
    QFETCH(int, mode);
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/Telvarin/Telvarin.conf");
    QFile::remove(path);
    if (mode >= 0) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Test]\nKey=old\n");
        file.close();
        QVERIFY(setFileMode(path, mode));
    }

    QtSettingsStore store;
    if (mode >= 0)
        QCOMPARE(fileMode(path), 0600);
    store.setValue(QStringLiteral("Test"), QStringLiteral("Key"), QStringLiteral("new"));

    QCOMPARE(fileMode(path), 0600);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Key=new"));
    QVERIFY(QFile::remove(path));
}

TELVARIN_TEST_MAIN(TestQtSettingsStore)
#include "tst_qtsettingsstore.moc"
