#pragma once

#include <QString>

#include <memory>

class SettingsStore;
class StatusReport;
struct StatusPageSettings;

// The read-only status page over HTTP, from the core's report: "/" the page for the browser
// (it fetches "/status.json" every 2 s), "/status.json" the report's document and "/metrics"
// for Prometheus. GET only: any other method gets 405, any other path 404, and while a token is
// set a request without it gets 401. Nothing is cached, nothing it sends names the token, and
// no request changes anything. Connections are bounded in number, size and idle time, so that
// no client can hold the gateway's one thread or its memory.
class StatusPage
{
public:
    explicit StatusPage(const StatusReport &report);
    ~StatusPage();
    Q_DISABLE_COPY_MOVE(StatusPage)

    // Listens as the settings store's section Status says; a bad or missing value, or an
    // address it cannot listen on, is told on stderr and the page stays off.
    void start(const SettingsStore &store);
    // Listens with the settings (port 0: any free one); why that failed, or nothing.
    QString listen(const StatusPageSettings &settings);
    // The port it listens on; 0 while it does not.
    quint16 port() const;

private:
    class Server;
    std::unique_ptr<Server> m_server;
    const StatusReport &m_report;
};
