#pragma once

#include "commissioning/CheckReport.h"

class SerialPort;

// Listens on the nurse-call port for the selection sequence of the nurse-call system, for at
// most the seconds given, and shows what arrived, control characters by their names. Nothing is
// ever sent: the selection is not acknowledged, so the nurse-call system tries again later.
class ListenCheck
{
public:
    ListenCheck(SerialPort &port, int seconds);

    // The port must be free; it is opened with the settings it has and closed again.
    Finding run();

private:
    // What to do when the seconds passed without a selection.
    Finding nothingSelected(const QString &received) const;

    SerialPort &m_port;
    const int m_seconds;
};
