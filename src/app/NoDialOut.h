#pragma once

#include "intake/DialOut.h"

// Stands in for the two dial-out lines until they exist: no line is ever busy, no call ever
// ended, and there is nothing to dial, hang up or save.
class NoDialOut final : public DialOut
{
public:
    QString aktiver_Ruf1() const override { return {}; }
    QString letzter_Ruf() const override { return {}; }
    void call_now() override {}
    void modem_auflegen(int) override {}
    void last_calls_save(int) override {}
};
