#pragma once

#include <QString>

class CallMemory;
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

    CallMemoryCommands(
        QString App_Pfad, CallMemory &memory1, CallMemory &memory2, Services services);

    // Asks for a room number and stores it in memory 1 or 2 when it lies in the accepted range.
    // Needs no login, checks no duplicates: the dialers find the call on their own.
    void Ruf_manuell(int line);
    // After the login: hangs up the line's call, empties the memory and saves it.
    void Ruf_clear(int line);

private:
    CallMemory &memory(int line) { return line == 2 ? m_memory2 : m_memory1; }

    const QString m_appPath;
    CallMemory &m_memory1;
    CallMemory &m_memory2;
    Services m_services;
};
