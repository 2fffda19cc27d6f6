#pragma once

#include <QString>

#include <optional>

class SettingsStore;

// Where the read-only status page listens, from the settings store's section Status: Adresse, a
// numeric IPv4 or IPv6 address (127.0.0.1 when not set or empty); Port, 1 to 65535 (8731 when not
// set; set but empty switches the page off); Token, the access token that every request must
// then carry. Any address but a loopback one needs a token: the page is never open to the
// network without one.
struct StatusPageSettings
{
    static constexpr quint16 kDefaultPort = 8731;

    QString address = QStringLiteral("127.0.0.1");
    quint16 port = kDefaultPort;
    QString token; // empty: requests need none (a loopback address only)

    // Whether a request with these credentials may see the page: any request while no token is
    // set, otherwise one whose Authorization header is "Bearer <token>" or whose query
    // parameter token is the token. The comparison takes the same time whatever it is given.
    bool admits(const QString &authorization, const QString &queryToken) const;
    // Whether a request with this Host header is answered: any while a token is set (the token
    // guards the page, wherever the name it is reached by points); otherwise only one for
    // localhost, 127.0.0.1, [::1] or the address it listens on, with or without a port, so that
    // a web page whose name is rebound to this machine cannot read the page.
    bool answersHost(const QString &host) const;
};

// The settings the store gives, or none: then `problem` says which value is wrong or missing
// (never naming the token itself); it is empty when the page is switched off.
struct StatusPageReading
{
    std::optional<StatusPageSettings> settings;
    QString problem;
};
StatusPageReading readStatusPageSettings(const SettingsStore &store);
