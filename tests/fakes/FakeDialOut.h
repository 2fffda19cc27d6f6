#pragma once

#include "intake/DialOut.h"

#include <QStringList>

// Dial-out lines that only record what intake asks of them.
class FakeDialOut final : public DialOut
{
public:
    QString aktiver_Ruf1() const override { return activeCall1; }
    QString letzter_Ruf() const override { return lastCall; }
    void call_now() override { calls << QStringLiteral("call_now"); }
    void modem_auflegen(int line) override { calls << QStringLiteral("auflegen %1").arg(line); }
    void last_calls_save(int line) override { calls << QStringLiteral("save %1").arg(line); }

    QString activeCall1;
    QString lastCall;
    QStringList calls;
};
