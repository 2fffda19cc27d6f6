#pragma once

#include "adapters/JournalPrompts.h"
#include "adapters/SystemdNotifier.h"
#include "app/Core.h"
#include "app/LinuxPlatform.h"

#include <QTimer>

// The login dialog of a program without windows: it never opens, so no protected command
// can run.
class NoLoginDialog final : public LoginDialog
{
public:
    void openDialog() override { }
    bool isDialogOpen() const override { return false; }
    QString passwordText() const override { return {}; }
    void selectPasswordText() override { }
    void closeDialog() override { }
};

// The program as a system service: the core without any window, its prompts, Qt's messages
// and a refused restart of the machine written to the journal with their priorities, its
// state told to systemd, and a termination signal ending it as a system shutdown with nobody
// asked. A program directory that is not set up is an error in the journal and the status
// line, and the service runs on, so that the technician sees it.
class Service
{
public:
    explicit Service(const QString &App_Pfad);

    // Runs the start-up and tells systemd that the service is ready.
    void start(const QStringList &arguments);
    bool ended() const { return m_core.ended(); }

private:
    // "nicht eingerichtet: ..." while the start-up found the program directory not set up,
    // else the status report's summary.
    QString statusText() const;

    JournalPrompts m_prompts;
    NoLoginDialog m_loginDialog;
    NoTrayIcon m_trayIcon;
    LinuxPlatform m_platform;
    Core m_core;
    SystemdNotifier m_notifier;
    QTimer m_statusTick;
    QString m_notSetUp;
};
