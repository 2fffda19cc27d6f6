#pragma once

#include <QString>

// telvarin --check: the commissioning report for the program directory on this machine's
// adapters, printed on standard output as text lines or as JSON. The exit status: 0 when every
// check passed, 1 otherwise. Needs a QCoreApplication and nothing of the GUI.
int runCheck(const QString &App_Pfad, int listenSeconds, bool json);
