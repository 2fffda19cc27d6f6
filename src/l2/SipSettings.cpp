/*
 * Reads the [SIP] section of the store file and turns it either into settings or into one message
 * saying why they cannot be used. It also builds the SIP URIs and addresses a call needs from the
 * server, registrar and domain settings. Everything derived starts from the server text: its part
 * after the first ';' carries the transport. usesTls() then chooses between sips: and sip:, and
 * decides whether those parameters are appended. No state is kept beyond the fields, so the
 * derived methods may be called in any order after read().
 */
#include "l2/SipSettings.h"

#include "l2/HostLookup.h"
#include "l2/IniSection.h"

#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

#include <sys/stat.h>

namespace {

// Only the store's file name is used; read() opens and parses that file itself rather than going
// through QSettings.
QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Telvarin"),
        QStringLiteral("Telvarin"));
}

// Only these four lowercase spellings count as true; "True", "2" or an empty value are false.
bool isTrue(const std::string &text)
{
    return text == "1" || text == "true" || text == "yes" || text == "on";
}

// Whether anyone but the owner may read or change the file.
std::optional<mode_t> openToOthers(const QString &file)
{
    struct stat status = {};
    // A failing stat, as for a missing file, gives nullopt, so it is not reported as open to
    // others.
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return std::nullopt;
    const mode_t others = status.st_mode & (S_IRWXG | S_IRWXO);
    // Returns the permission bits only when any group or other bit is set: 0644 gives 0644, 0600
    // gives nullopt.
    return others != 0 ? std::optional<mode_t>(status.st_mode & 07777) : std::nullopt;
}

// host[:port] of a server setting: without its scheme and parameters.
std::string hostOf(const std::string &address)
{
    // Example: "sips:pbx:5061;transport=tls" loses "sips:" here and ";transport=tls" below,
    // leaving "pbx:5061".
    std::string host = address;
    if (host.starts_with("sips:"))
        host.erase(0, 5);
    else if (host.starts_with("sip:"))
        host.erase(0, 4);
    return host.substr(0, host.find(';'));
}

// An existing scheme is kept together with any parameters; "pbx;transport=tcp" becomes
// "sip:pbx;transport=tcp".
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
    const QString path = settingsStoreFile();
    const std::string file = path.toStdString();
    QFile store(path);
    // A missing file is not an error here: nothing is read, no value is found, and read() fails
    // below with "no SIP server".
    if (store.exists() && !store.open(QIODevice::ReadOnly))
        return "cannot read " + file + ": " + store.errorString().toStdString();
    const QByteArray content = store.isOpen() ? store.readAll() : QByteArray();
    const IniSection section = IniSection::parse(
        std::string_view(content.constData(), static_cast<std::size_t>(content.size())), "SIP");
    // Only the first entry of the unreadable keys is reported, with the reason the parser gave.
    if (!section.unreadable.empty()) {
        const auto &[key, why] = *section.unreadable.begin();
        return key + " in section [SIP] of " + file + " cannot be read (" + why
               + "): write the value unquoted on one line, or in double quotes with \\\" for a "
                 "quote and \\\\ for a backslash";
    }
    // A missing key reads as an empty string, so absent and empty differ only where contains() is
    // asked below.
    const auto text = [&section](const char *key) {
        const auto found = section.values.find(key);
        return found == section.values.end() ? std::string() : found->second;
    };
    SipSettings sip;
    sip.server = text("Server");
    sip.registrar = text("Registrar");
    sip.user = text("User");
    sip.password = text("Password");
    sip.domain = text("Domain");
    sip.from = text("From");
    sip.caFile = text("CaFile");
    sip.offerSdp = isTrue(text("OfferSdp"));

    if (sip.server.empty())
        return "no SIP server: set Server in section [SIP] of " + file;
    // An absent Password means no credentials, but one that is present and empty is refused.
    if (section.values.contains("Password") && sip.password.empty())
        return "Password in section [SIP] of " + file + " is empty";
    // File permissions matter only when a password was read; a store without one may be open to
    // others.
    if (!sip.password.empty()) {
        if (const auto mode = openToOthers(path)) {
            char octal[8];
            // Four octal digits, for example "0644"; the 8-byte buffer holds the widest "7777"
            // mask with room to spare.
            std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(*mode));
            return file + " holds the SIP password but others may read it (mode " + octal
                   + "); the password is not used: run chmod 600 " + file;
        }
    }
    // The user name and then the password are checked in turn; the first fault found is returned.
    for (const std::string *credential : {&sip.user, &sip.password}) {
        if (credential->find(':') != std::string::npos)
            return "the SIP user name and password cannot hold a colon (':')";
        if (std::any_of(credential->begin(), credential->end(),
                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
            return "the SIP user name and password cannot hold a control character";
    }
    // The CA file is only opened to prove it can be read; the temporary QFile closes at the end of
    // the statement.
    if (!sip.caFile.empty() && !QFile(QString::fromStdString(sip.caFile)).open(QIODevice::ReadOnly))
        return "CaFile " + sip.caFile + " in section [SIP] of " + file + " cannot be read";
    return sip;
}

std::string SipSettings::serverHost() const
{
    return hostOf(server);
}

std::string SipSettings::registrarHost() const
{
    return hostOf(registrar);
}

// A '#' in the number becomes %23. For example, "12#3" with no domain and server
// "pbx:5070;transport=tcp" gives "sip:12%233@pbx:5070;transport=tcp".
std::string SipSettings::requestUri(const std::string &number) const
{
    std::string escaped;
    for (const char c : number)
        escaped += c == '#' ? std::string("%23") : std::string(1, c);
    // sips: asks for TLS on every hop, and makes our Contact a sips: one.
    const std::string scheme = usesTls() ? "sips:" : "sip:";
    // With a domain, no server parameters are added; the transport then comes from the outbound
    // proxy.
    if (!domain.empty())
        return scheme + escaped + '@' + domain;
    // The server itself, with its transport.
    return scheme + escaped + '@' + serverHost() + (usesTls() ? std::string() : parameters());
}

std::string SipSettings::toAddress(const std::string &number) const
{
    const std::string uri = requestUri(number);
    // Everything from the first ';' is cut: "sip:100@pbx;transport=tcp" gives "<sip:100@pbx>".
    return '<' + uri.substr(0, uri.find(';')) + '>';
}

std::string SipSettings::fromAddress(const std::string &ownNumber) const
{
    // A From setting is returned exactly as written, with no scheme or angle brackets added.
    if (!from.empty())
        return from;
    return "sip:" + (user.empty() ? ownNumber : user) + '@'
           + (domain.empty() ? serverHost() : domain);
}

std::string SipSettings::outboundProxy(const std::string &address) const
{
    if (!address.empty())
        return "sip:" + address + parameters();
    return domain.empty() ? std::string() : asSipUri(server);
}

std::string SipSettings::registrarUri(const std::string &address) const
{
    if (registrar.empty())
        return {};
    if (address.empty())
        return asSipUri(registrar);
    const auto parameters = registrar.find(';');
    return "sip:" + address
           + (parameters == std::string::npos ? std::string() : registrar.substr(parameters));
}

bool SipSettings::usesTls() const
{
    // TLS is chosen either by a sips: scheme or by the transport parameter.
    return server.find(";transport=tls") != std::string::npos || server.starts_with("sips:");
}

bool SipSettings::mayRedirectTo(std::string_view host, std::string_view port) const
{
    // A case-insensitive comparison, and only strings of the same length can match.
    const auto sameText = [](std::string_view a, std::string_view b) {
        return a.size() == b.size()
               && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                      return std::tolower(static_cast<unsigned char>(x))
                             == std::tolower(static_cast<unsigned char>(y));
                  });
    };
    // Strips IPv6 brackets so that "[::1]" compares equal to "::1".
    const auto bare = [](std::string_view name) {
        return name.starts_with('[') && name.ends_with(']') ? name.substr(1, name.size() - 2)
                                                            : name;
    };
    // With a domain set, only the host is compared; any port is accepted.
    if (!domain.empty())
        return sameText(bare(host), splitHostPort(domain).host);
    // Without a domain, both host and port must match the server's, and an empty port stands for
    // 5061 under TLS or 5060 otherwise. For example, a redirect to "pbx" with no port matches the
    // server "pbx:5060" over UDP.
    const HostPort own = splitHostPort(serverHost());
    const std::string_view defaultPort = usesTls() ? "5061" : "5060";
    return sameText(bare(host), own.host)
           && (port.empty() ? defaultPort : port)
                  == (own.port.empty() ? defaultPort : std::string_view(own.port));
}

std::string SipSettings::transport() const
{
    // TLS runs over TCP, so it reports "tcp" as well.
    const bool tcp = server.find(";transport=tcp") != std::string::npos || usesTls();
    return tcp ? "tcp" : "udp";
}

std::string SipSettings::serverUri() const
{
    // Under TLS the parameters are dropped, since the sips: scheme already asks for TLS.
    return usesTls() ? "sips:" + serverHost() : "sip:" + serverHost() + parameters();
}

std::string SipSettings::lookedUp(const std::string &hostPort) const
{
    // Empty for an empty host and under TLS; otherwise the result of directAddress, or empty when
    // it finds none.
    if (hostPort.empty() || usesTls())
        return {};
    return directAddress(hostPort, transport()).value_or(std::string());
}

std::string SipSettings::parameters() const
{
    // Includes the leading ';', so the result can be appended straight after a host.
    const auto at = server.find(';');
    return at == std::string::npos ? std::string() : server.substr(at);
}
