#pragma once

#include "fakes/FakePrompts.h"
#include "fakes/FakeSerialDevices.h"
#include "fakes/FakeSerialPort.h"
#include "fakes/FakeSettingsStore.h"
#include "tools/PortProperties.h"

// The port settings' core on fakes of the port, the store, the devices and the operator.
struct PortPropertiesRig
{
    FakeSerialPort port;
    FakeSettingsStore store;
    FakeSerialDevices devices;
    FakePrompts prompts;
    PortProperties properties {{port, store, devices, prompts}};
};
