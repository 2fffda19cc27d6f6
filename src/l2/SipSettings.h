#pragma once

#include <QString>

#include <string>
#include <variant>

// The SIP account of line 2, from the settings store (section SIP of
// $XDG_CONFIG_HOME/Telvarin/Telvarin.conf).
struct SipSettings
{
    std::string server; // host[:port], optionally ;transport=tcp or ;transport=tls
    std::string registrar; // empty: no registration
    std::string user; // digest user name; empty: challenges stay unanswered
    std::string password;
    std::string domain; // host part of the request URI; empty: the server
                        // (when set, every request goes through the server)
    std::string from; // empty: sip:<user or own number>@<domain or server host>
    bool offerSdp = false; // true: every INVITE offers the minimal audio SDP at once

    // The settings, or why they cannot be used: no server, a password in a store that others
    // may read, a colon in the user name or the password.
    static std::variant<SipSettings, std::string> read();

    // The host (and port) a URI takes from the server setting: without its parameters.
    std::string serverHost() const;
    // The request URI sip:<number>@<domain>, or sip:<number>@<server> with its transport.
    std::string requestUri(const std::string &number) const;
    // The From address, with the own number as the user when neither From nor User is set.
    std::string fromAddress(const std::string &ownNumber) const;
    // The server as a SIP URI with its transport, through which every request goes while a
    // domain is set; empty without a domain (requests go where their URI says).
    std::string outboundProxy() const;
    std::string registrarUri() const;
    bool usesTls() const;
};

// The settings store file l2 reads (QSettings' native file for Telvarin).
QString settingsStoreFile();
