#pragma once

#include "platform/SettingsStore.h"

#include <QSettings>

// The settings store on QSettings: organisation and application "Telvarin", native format,
// so $XDG_CONFIG_HOME/Telvarin/Telvarin.conf; a section is a settings group. The file is
// readable by its owner only, and every change is written at once.
class QtSettingsStore final : public SettingsStore
{
public:
    QtSettingsStore();

    QString value(const QString &section, const QString &key) const override;
    bool contains(const QString &section, const QString &key) const override;
    void setValue(const QString &section, const QString &key, const QString &value) override;

    // The store's file.
    QString fileName() const { return m_settings.fileName(); }

private:
    QSettings m_settings;
};
