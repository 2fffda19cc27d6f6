#pragma once

#include "commissioning/CheckReport.h"

#include <QStringList>

class Occupancy;
class SettingsStore;

// Whether the status page can listen where its settings say: the settings are valid, and the
// address is free, or the running Telvarin listens there.
class StatusPageCheck
{
public:
    StatusPageCheck(
        const SettingsStore &store, const Occupancy &occupancy, QStringList ownPrograms);

    Finding run() const;

private:
    const SettingsStore &m_store;
    const Occupancy &m_occupancy;
    const QStringList m_ownPrograms;
};
