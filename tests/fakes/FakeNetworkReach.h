#pragma once

#include "platform/NetworkReach.h"

// Reaches nothing: answers every address with the result the test sets.
class FakeNetworkReach final : public NetworkReach
{
public:
    Result reach(const QString &, quint16, std::chrono::milliseconds) override { return result; }

    Result result;
};
