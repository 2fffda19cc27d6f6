#include "desktop/QtTrayIcon.h"
#include "support/TestMain.h"

#include <QMenu>
#include <QPixmap>

// The tray icon where the desktop has a notification area, and where it has none (offscreen).
class TestQtTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void iconTipAndPopUp();
    void iconWaitsForTheArea_data();
    void iconWaitsForTheArea();
};

// The notification area starts after the program (a session's autostart): an icon that is to
// be shown appears as soon as the area does, without waiting for anything else; one taken
// away meanwhile stays away.
void TestQtTrayIcon::iconWaitsForTheArea_data()
{
    QTest::addColumn<bool>("removed");
    QTest::newRow("to be shown") << false;
    QTest::newRow("taken away meanwhile") << true;
}

void TestQtTrayIcon::iconWaitsForTheArea()
{
    QFETCH(bool, removed);
    QPixmap picture(16, 16);
    picture.fill(Qt::blue);
    bool area = false;
    int looks = 0;
    QtTrayIcon tray {QIcon(picture),
        [&] {
            ++looks;
            return area;
        },
        std::chrono::milliseconds(10)};
    tray.addIcon();
    QVERIFY(!tray.icon().isVisible());
    QVERIFY(tray.waitingForArea());
    QTRY_VERIFY(looks >= 3);
    QVERIFY(!tray.icon().isVisible());
    if (removed)
        tray.removeIcon();
    area = true;
    if (removed) {
        QVERIFY(!tray.waitingForArea());
        QVERIFY(!tray.icon().isVisible());
        return;
    }
    QTRY_VERIFY(tray.icon().isVisible());
    QVERIFY(!tray.waitingForArea());
}

void TestQtTrayIcon::iconTipAndPopUp()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::blue);
    QtTrayIcon tray {QIcon(picture)};
    QMenu menu;
    menu.addAction(QStringLiteral("show me"));
    tray.setPopUpMenu(&menu);

    QCOMPARE(tray.icon().toolTip(), QStringLiteral("Telvarin"));
    QVERIFY(!tray.icon().icon().isNull());
    QCOMPARE(tray.icon().contextMenu(), &menu);
    QVERIFY(!tray.icon().isVisible());

    tray.addIcon();
    // Without a notification area the icon is simply absent.
    QCOMPARE(tray.icon().isVisible(), QSystemTrayIcon::isSystemTrayAvailable());
    tray.addIcon();
    QCOMPARE(tray.icon().isVisible(), QSystemTrayIcon::isSystemTrayAvailable());

    tray.removeIcon();
    QVERIFY(!tray.icon().isVisible());
    tray.removeIcon();
    QVERIFY(!tray.icon().isVisible());
}

TELVARIN_TEST_MAIN(TestQtTrayIcon)
#include "tst_qttrayicon.moc"
