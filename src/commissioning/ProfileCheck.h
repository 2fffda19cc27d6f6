#pragma once

#include "commissioning/CheckReport.h"

// Whether the record profile loads: Telvarin.ini is in the program directory and names a
// profile, and that profile is there and every item of it can be read.
class ProfileCheck
{
public:
    explicit ProfileCheck(QString App_Pfad);

    Finding run() const;

private:
    const QString m_appPath;
};
