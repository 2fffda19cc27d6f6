#include "l2/SipSettings.h"

#include <QFile>
#include <QSettings>
#include <QVariant>

#include <cstdio>
#include <optional>

#include <sys/stat.h>

namespace {

QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvarin"),
        QStringLiteral("Telvarin"));
}

// A value written by hand with commas and without quotes reads as a list: take it whole.
std::string textOf(const QSettings &settings, const char *key)
{
    const QVariant value = settings.value(QLatin1String("SIP/") + QLatin1String(key));
    const QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',')
                                                                  : value.toString();
    return text.trimmed().toStdString();
}

bool isTrue(const std::string &text)
{
    return text == "1" || text == "true" || text == "yes" || text == "on";
}

// Whether anyone but the owner may read or change the file.
std::optional<mode_t> openToOthers(const QString &file)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return std::nullopt;
    const mode_t others = status.st_mode & (S_IRWXG | S_IRWXO);
    return others != 0 ? std::optional<mode_t>(status.st_mode & 07777) : std::nullopt;
}

std::string asSipUri(const std::string &address)
{
    if (address.starts_with("sip:") || address.starts_with("sips:"))
        return address;
    return "sip:" + address;
}

} // namespace

QString settingsStoreFile()
{
    return store().fileName();
}

std::variant<SipSettings, std::string> SipSettings::read()
{
    const QSettings settings = store();
    SipSettings sip;
    sip.server = textOf(settings, "Server");
    sip.registrar = textOf(settings, "Registrar");
    sip.user = textOf(settings, "User");
    sip.password = settings.value(QStringLiteral("SIP/Password")).toString().toStdString();
    sip.domain = textOf(settings, "Domain");
    sip.from = textOf(settings, "From");
    sip.offerSdp = isTrue(textOf(settings, "OfferSdp"));

    const std::string file = settings.fileName().toStdString();
    if (sip.server.empty())
        return "no SIP server: set Server in section [SIP] of " + file;
    if (!sip.password.empty()) {
        if (const auto mode = openToOthers(settings.fileName())) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(*mode));
            return file + " holds the SIP password but others may read it (mode " + octal
                   + "); the password is not used: run chmod 600 " + file;
        }
    }
    if (sip.user.find(':') != std::string::npos || sip.password.find(':') != std::string::npos)
        return "the SIP user name and password cannot hold a colon (':')";
    return sip;
}

std::string SipSettings::serverHost() const
{
    std::string host = server;
    if (host.starts_with("sips:"))
        host.erase(0, 5);
    else if (host.starts_with("sip:"))
        host.erase(0, 4);
    return host.substr(0, host.find(';'));
}

std::string SipSettings::requestUri(const std::string &number) const
{
    std::string escaped;
    for (const char c : number)
        escaped += c == '#' ? std::string("%23") : std::string(1, c);
    if (!domain.empty())
        return "sip:" + escaped + '@' + domain;
    // The server itself, with its transport.
    const auto parameters = server.find(';');
    return "sip:" + escaped + '@' + serverHost()
           + (parameters == std::string::npos ? std::string() : server.substr(parameters));
}

std::string SipSettings::fromAddress(const std::string &ownNumber) const
{
    if (!from.empty())
        return from;
    return "sip:" + (user.empty() ? ownNumber : user) + '@'
           + (domain.empty() ? serverHost() : domain);
}

std::string SipSettings::outboundProxy() const
{
    return domain.empty() ? std::string() : asSipUri(server);
}

std::string SipSettings::registrarUri() const
{
    return registrar.empty() ? std::string() : asSipUri(registrar);
}

bool SipSettings::usesTls() const
{
    return server.find(";transport=tls") != std::string::npos || server.starts_with("sips:");
}
