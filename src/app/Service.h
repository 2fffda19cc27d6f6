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

// The program as a system service: the core without any window, its prompts answered in the
// journal, its state told to systemd, and a termination signal ending it as a system
// shutdown with nobody asked.
class Service
{
public:
    explicit Service(const QString &App_Pfad);

    // Runs the start-up and tells systemd that the service is ready.
    void start(const QStringList &arguments);
    bool ended() const { return m_core.ended(); }

private:
    JournalPrompts m_prompts;
    NoLoginDialog m_loginDialog;
    NoTrayIcon m_trayIcon;
    LinuxPlatform m_platform;
    Core m_core;
    SystemdNotifier m_notifier;
    QTimer m_statusTick;
};
