#pragma once

#include <QString>

class CallLedger;
class DialOut;
class LoginGate;
class OperatorPrompts;
struct Settings;

// The operator's commands on the two call memories: a call entered by hand, and clearing a
// memory ("Alle Rufe löschen").
class CallMemoryCommands
{
public:
    struct Services
    {
        OperatorPrompts &prompts;
        LoginGate &login;
        DialOut &dialOut;
        const Settings &settings;
    };

    CallMemoryCommands(QString App_Pfad, CallLedger &ledger, Services services);

    // Asks for a room number and stores it in memory 1 or 2 (passed on as a new call is, when
    // that memory is full) when it lies in the accepted range. Needs no login, checks no
    // duplicates: the dialers find the call on their own.
    void Ruf_manuell(int line);
    // After the login: hangs up the line's call, empties the memory and saves it.
    void Ruf_clear(int line);

private:
    const QString m_appPath;
    CallLedger &m_ledger;
    Services m_services;
};
