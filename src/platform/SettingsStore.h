#pragma once

#include <QString>

// The per-user settings store: text values addressed by section and key.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    // Empty when the key is not set.
    virtual QString value(const QString &section, const QString &key) const = 0;
    // Whether the key is set at all, even to an empty value.
    virtual bool contains(const QString &section, const QString &key) const = 0;
    virtual void setValue(const QString &section, const QString &key, const QString &value) = 0;
};
