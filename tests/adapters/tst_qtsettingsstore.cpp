#include "adapters/QtSettingsStore.h"
#include "support/TestMain.h"
#include "support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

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

} // namespace

class TestQtSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void storeIsReadableByOwnerOnly_data();
    void storeIsReadableByOwnerOnly();
    void keyWithoutValueIsSet_data();
    void keyWithoutValueIsSet();
    void systemWideFileBacksTheStore_data();
    void systemWideFileBacksTheStore();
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

// A key written with nothing after its equals sign is set, to an empty value; only a key that is
// not there at all is not set.
void TestQtSettingsStore::keyWithoutValueIsSet_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("set");
    QTest::addColumn<QString>("value");
    QTest::newRow("value") << QByteArray("[Status]\nPort=8080\n") << true << QStringLiteral("8080");
    QTest::newRow("empty") << QByteArray("[Status]\nPort=\n") << true << QString();
    QTest::newRow("blanks") << QByteArray("[Status]\nPort = \n") << true << QString();
    QTest::newRow("other key") << QByteArray("[Status]\nAdresse=::1\n") << false << QString();
    QTest::newRow("other section") << QByteArray("[System]\nPort=1\n") << false << QString();
}

void TestQtSettingsStore::keyWithoutValueIsSet()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, set);
    QFETCH(QString, value);
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/Telvarin/Telvarin.conf");
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();

    const QtSettingsStore store;
    QCOMPARE(store.contains(QStringLiteral("Status"), QStringLiteral("Port")), set);
    QCOMPARE(store.value(QStringLiteral("Status"), QStringLiteral("Port")), value);
    QVERIFY(QFile::remove(path));
}

// The package's system-wide file holds the factory values of section Anmeldung: a user's store
// without the key reads them, one that sets the key (a renewed hash, or nothing at all) reads
// its own value; a value written goes to the user's file alone.
void TestQtSettingsStore::systemWideFileBacksTheStore_data()
{
    QTest::addColumn<QByteArray>("user"); // the user's file; empty: none
    QTest::addColumn<QString>("value");
    QTest::newRow("no file of the user") << QByteArray() << QStringLiteral("5937");
    QTest::newRow("user's file without the key")
        << QByteArray("[Status]\nPort=8080\n") << QStringLiteral("5937");
    QTest::newRow("user's own value") << QByteArray("[Anmeldung]\nServicecode=$pbkdf2-sha256$1\n")
                                      << QStringLiteral("$pbkdf2-sha256$1");
    QTest::newRow("set to nothing by the user")
        << QByteArray("[Anmeldung]\nServicecode=\n") << QString();
}

void TestQtSettingsStore::systemWideFileBacksTheStore()
{
    QFETCH(QByteArray, user);
    QFETCH(QString, value);
    const QString section = QStringLiteral("Anmeldung");
    const QString key = QStringLiteral("Servicecode");
    const QString system = testSystemSettingsPath() + QStringLiteral("/Telvarin/Telvarin.conf");
    const QByteArray systemContent = "[Anmeldung]\nServicecode=5937\n";
    QVERIFY(QDir().mkpath(QFileInfo(system).path()));
    QVERIFY(writeFile(system, systemContent));
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/Telvarin/Telvarin.conf");
    QFile::remove(path);
    if (!user.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(writeFile(path, user));
    }

    {
        QtSettingsStore store;
        QVERIFY(store.contains(section, key));
        QCOMPARE(store.value(section, key), value);
        store.setValue(section, key, QStringLiteral("neu"));
        QCOMPARE(store.value(section, key), QStringLiteral("neu"));
    }

    QCOMPARE(readFile(system), systemContent);
    QVERIFY(readFile(path).contains("Servicecode=neu"));
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::remove(system));
}

TELVARIN_TEST_MAIN(TestQtSettingsStore)
#include "tst_qtsettingsstore.moc"
