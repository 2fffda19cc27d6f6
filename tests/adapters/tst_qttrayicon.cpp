#include "adapters/QtTrayIcon.h"
#include "support/TestMain.h"

#include <QMenu>
#include <QPixmap>

// The tray icon where the desktop has a notification area, and where it has none (offscreen).
class TestQtTrayIcon : public QObject
{
    Q_OBJECT
private slots:
    void iconTipAndPopUp();
};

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
