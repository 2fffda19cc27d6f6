#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telvarin"));
    QApplication::setOrganizationName(QStringLiteral("Telvarin"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Telvarin"));
    window.resize(800, 600);
    window.show();
    return QApplication::exec();
}
