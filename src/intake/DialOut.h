#pragma once

#include <QString>

// What call intake needs of the two dial-out lines; the dialers provide it.
class DialOut
{
public:
    virtual ~DialOut() = default;

    // Room number of the call in progress on line 1; empty while line 1 is idle.
    virtual QString aktiver_Ruf1() const = 0;
    // Room number of the last call that ended on either line.
    virtual QString letzter_Ruf() const = 0;
    // Line 1 dials the oldest waiting call of call memory 1.
    virtual void call_now() = 0;
    // Hangs up the current call of line 1 or 2.
    virtual void modem_auflegen(int line) = 0;
    // Saves call memory 1 or 2 to its file.
    virtual void last_calls_save(int line) = 0;
};
