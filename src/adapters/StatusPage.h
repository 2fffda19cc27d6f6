#pragma once

#include "config/StatusPageSettings.h"

#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class SettingsStore;
class StatusReport;

// The read-only status page over HTTP, from the core's report: "/" the page for the browser
// (it fetches "/status.json" every 2 s), "/status.json" the report's document and "/metrics"
// for Prometheus. GET and HEAD only (HEAD: GET's head without the body): any other method gets
// 405, any other path 404. While a token is set a request without it gets 401; while none is
// set, a request for another host than this machine's loopback names and the listening address
// gets 421. Nothing is cached, nothing it sends names the token, and no request changes
// anything.
//
// No client can hold the gateway's one thread, its memory or the page's connections: at most
// 4 connections from one address and 32 in all, where a connection that has not yet sent a
// request with the right token and host gives way to a newcomer; each request must arrive
// within 5 s of the connection's opening or of the answer before, a longer one stalls at
// 64 KiB; a refused request closes its connection, and so do 256 KiB of answers that the
// client has not read.
class StatusPage
{
public:
    static constexpr std::chrono::milliseconds kRetryInterval = std::chrono::seconds(30);

    explicit StatusPage(
        const StatusReport &report, std::chrono::milliseconds retryInterval = kRetryInterval);
    ~StatusPage();
    Q_DISABLE_COPY_MOVE(StatusPage)

    // Listens as the settings store's section Status says. A bad or missing value is told on
    // stderr and the page stays off; an address it cannot listen on (a port that is taken, an
    // address not yet up) is told once, and listening is tried again every retry interval.
    void start(const SettingsStore &store);
    // Listens with the settings (port 0: any free one); why that failed, or nothing.
    QString listen(const StatusPageSettings &settings);
    // The port it listens on; 0 while it does not.
    quint16 port() const;

private:
    class Server;
    void retry();

    std::unique_ptr<Server> m_server;
    const StatusReport &m_report;
    std::optional<StatusPageSettings> m_wanted; // what start() read
    QTimer m_retry;
};
