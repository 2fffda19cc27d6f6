#pragma once

#include "journal/RecordList.h"

#include <QString>

class Clock;
class ProtocolFiles;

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
