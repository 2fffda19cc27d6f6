#pragma once

#include "journal/RecordList.h"

#include <QString>

class CallMemory;
class Clock;
class ProtocolFiles;

// A call memory on disk (last_Calls.txt, last_Calls2.txt in the program directory): ten
// comma-list lines, one per slot, the quoted room number and the attempt counter. The file
// exists only while a slot is occupied.
class CallMemoryFile
{
public:
    CallMemoryFile(QString path, CallMemory &memory);

    // Replaces the file from the memory (atomically), or removes it when the memory is empty.
    void last_calls_save() const;
    // Fills the memory from the file; every occupied slot raises the write position by one.
    void last_calls_load();

private:
    const QString m_path;
    CallMemory &m_memory;
};

// What the dialers leave behind: trace lines in the record list and outcome lines in the
// monthly protocol file.
class DialOutTrace
{
public:
    DialOutTrace(RecordList &recordList, const ProtocolFiles &protocol, const Clock &clock);

    // The line, three spaces, the date, three spaces, the time, in grey at the top of the
    // list; above 400 rows the bottom row goes.
    void ausgabe(const QString &art);
    // A line without date and time at the top of the list, in the colour; above 400 rows the
    // bottom row goes as often as given (0: the list is not trimmed).
    void addLine(const QString &text, RecordList::Colour colour, int rowsDroppedAbove400);
    // An analysis line of the dial-out (a change of the CAPI controller, for instance).
    void Analyse_Ausgabe(const QString &label, const QString &value);
    // Date, time, room number, outcome text and outcome number to the protocol file.
    void protokol_save(const QString &Zimmernr, const QString &text, qint16 abgenommen);

private:
    RecordList &m_recordList;
    const ProtocolFiles &m_protocol;
    const Clock &m_clock;
};
