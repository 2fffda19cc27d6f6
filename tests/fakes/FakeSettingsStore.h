/*
 * Keeps every setting in one hash under section, slash and key, so section "Schnittstellen" with
 * key "Com1" is stored as "Schnittstellen/Com1"; value gives an empty string for a missing key.
 */
#pragma once

#include "platform/SettingsStore.h"

#include <QHash>

class FakeSettingsStore final : public SettingsStore
{
public:
    QString value(const QString &section, const QString &key) const override
    {
        return values.value(section + u'/' + key);
    }
    bool contains(const QString &section, const QString &key) const override
    {
        return values.contains(section + u'/' + key);
    }
    void setValue(const QString &section, const QString &key, const QString &value) override
    {
        values.insert(section + u'/' + key, value);
    }

    QHash<QString, QString> values;
};
