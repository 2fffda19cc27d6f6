#include "platform/QtSettingsStore.h"

QtSettingsStore::QtSettingsStore()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvarin"),
                 QStringLiteral("Telvarin"))
{
}

QString QtSettingsStore::value(const QString &section, const QString &key) const
{
    return m_settings.value(section + u'/' + key).toString();
}

void QtSettingsStore::setValue(const QString &section, const QString &key, const QString &value)
{
    m_settings.setValue(section + u'/' + key, value);
}
