#pragma once

#include "intake/DialOut.h"

#include <QStringList>

// Dial-out lines that only record what intake asks of them, in the state the test sets.
class FakeDialOut final : public DialOut
{
public:
    LineAvailability lines() const override { return availability; }
    void call_now() override { calls << QStringLiteral("call_now"); }
    void modem_auflegen(int line) override { calls << QStringLiteral("auflegen %1").arg(line); }

    // Line 1 rings the call with this identity (0: idle).
    void setRinging1(bool ringing) { availability.ringing1 = ringing ? 1 : 0; }

    LineAvailability availability;
    QStringList calls;
};
