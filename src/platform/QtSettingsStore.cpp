#include "platform/QtSettingsStore.h"

QtSettingsStore::QtSettingsStore()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvarin"),
        QStringLiteral("Telvarin"))
{
}

QString QtSettingsStore::value(const QString &section, const QString &key) const
{
    // A hand-written value with commas and without quotes reads as a list: take it whole.
    const QVariant value = m_settings.value(section + u'/' + key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

void QtSettingsStore::setValue(const QString &section, const QString &key, const QString &value)
{
    m_settings.setValue(section + u'/' + key, value);
}
