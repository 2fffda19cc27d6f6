#include "adapters/QtSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

QtSettingsStore::QtSettingsStore()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvarin"),
        QStringLiteral("Telvarin"))
{
    if (QFile::exists(m_settings.fileName()))
        QFile::setPermissions(m_settings.fileName(), kOwnerOnly);
}

QString QtSettingsStore::value(const QString &section, const QString &key) const
{
    // A hand-written value with commas and without quotes reads as a list: take it whole.
    const QVariant value = m_settings.value(section + u'/' + key);
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

bool QtSettingsStore::contains(const QString &section, const QString &key) const
{
    return m_settings.contains(section + u'/' + key);
}

void QtSettingsStore::setValue(const QString &section, const QString &key, const QString &value)
{
    // The store holds hashes of the login codes: its owner alone may read it. A file that is
    // rewritten keeps the mode of the one it replaces, so the mode is set before the write.
    const QString path = m_settings.fileName();
    if (QFile::exists(path)) {
        QFile::setPermissions(path, kOwnerOnly);
    } else {
        QDir().mkpath(QFileInfo(path).path());
        QFile(path).open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly);
    }
    m_settings.setValue(section + u'/' + key, value);
    m_settings.sync();
}
