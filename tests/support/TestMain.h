#pragma once

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

// The folder that stands for the machine's system-wide settings (/etc/xdg), whose
// Telvarin/Telvarin.conf backs every user's settings store: a folder of the test-mode tree, so
// that no test reads what is installed on the machine. Valid once test mode is on.
inline QString testSystemSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("-system");
}

// A Qt Test main that runs offscreen unless told otherwise and never touches the user's own
// settings, nor reads the machine's system-wide ones.
#define TELVARIN_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                        \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                               \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        QSettings::setPath(                                                                        \
            QSettings::NativeFormat, QSettings::SystemScope, testSystemSettingsPath());            \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
