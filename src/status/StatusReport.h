#pragma once

#include <QByteArray>
#include <QString>

class CallLedger;
class CallStatistics;
class Clock;
class DialOutLines;
class ReceiveEngine;
class RecordList;
class SerialLink;
class WatchdogCounter;

// What the status page and the monitoring see of the gateway, read at the moment they ask: the
// gateway's host name, version and time, the two call memories with their attempt counters, what
// each line is doing, line 1's CAPI controller, the watchdog counter, the serial port and its last
// transmission, the newest rows of the record list and the counts since the program started. It
// only reads, and nothing it gives holds a secret.
class StatusReport
{
public:
    struct Sources
    {
        const CallLedger &ledger;
        const DialOutLines &dialOut;
        const SerialLink &link;
        const ReceiveEngine &engine;
        const WatchdogCounter &watchdog;
        const RecordList &recordList;
        const CallStatistics &statistics;
        const Clock &clock;
        // How the page names the gateway: the machine's host name and the program's version.
        QString host;
        QString version;
    };

    // The newest rows of the record list that the report carries.
    static constexpr int kRecordRows = 50;

    explicit StatusReport(const Sources &sources);

    // The JSON document of /status.json, compact UTF-8.
    QByteArray json() const;
    // The Prometheus text exposition format (0.0.4) of /metrics.
    QByteArray metrics() const;
    // One line for the service manager: the port and its last transmission, the calls waiting
    // in each memory and what each line is doing, for instance "port open, letzte Übertragung
    // vor 3 s, memory 1: 1 waiting, memory 2: 0 waiting, line 1: ringing 12, line 2: idle".
    QString summary() const;

private:
    Sources m_s;
};
