#pragma once

#include "intake/RecordProfile.h"

// Records of ten characters: recognition "12" at 1, the room number at 4 (three digits).
inline RecordProfile shortProfile()
{
    RecordProfile p;
    p.Erkennung_Pos = 1;
    p.Erkennung_Len = 2;
    p.Erkennungszeichen = QStringLiteral("12");
    p.Nst_ = 4;
    p.Nst_E = 3;
    for (OptionalNumber *unused :
        {&p.Einheiten_, &p.Erkenn_ankom_, &p.Name_, &p.Kostenstelle_, &p.Betrag_})
        *unused = 1;
    for (OptionalNumber *unused :
        {&p.Einheiten_E, &p.Erkenn_ankom_E, &p.Name_E, &p.Kostenstelle_E, &p.Betrag_E})
        *unused = 0;
    p.Datensatz_Laenge = 10;
    return p;
}
