#pragma once

#include "commissioning/CheckReport.h"

#include <QStringList>

#include <chrono>

class NetworkReach;
class Occupancy;
class SerialPort;
class SettingsStore;

// Whether the nurse-call port can be used as stored: the stored settings are valid, the device
// of the port number exists, no other process holds it, and it opens with those settings; it is
// closed again at once, and nothing is sent. A device that the running Telvarin holds is left
// alone: that it runs there counts as passed. A serial device server's address is checked by
// NetworkLineCheck instead; one that cannot be read is a problem of its own.
class SerialCheck
{
public:
    struct Services
    {
        const SettingsStore &store;
        SerialPort &port;
        const Occupancy &occupancy;
        QStringList ownPrograms; // the program names of Telvarin's processes
        NetworkReach &network;
        std::chrono::milliseconds networkBound; // for a serial device server to answer
    };

    explicit SerialCheck(Services services);

    Finding run();
    // After run(): whether the port opened here, so that it may be opened again to listen.
    bool opened() const { return m_opened; }

private:
    Services m_s;
    bool m_opened = false;
};
