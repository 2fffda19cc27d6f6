#pragma once

#include <QString>

// What the receive engine learns from decoding one record.
struct DecodeResult
{
    // The record ran through to its end (Satz_verarbeitet).
    bool Satz_verarbeitet = false;
    // A call was admitted, which also counts as the recognition string seen.
    bool Erkennung_gesehen = false;
};

// Takes complete records from the receive engine.
class RecordDecoder
{
public:
    virtual ~RecordDecoder() = default;
    virtual DecodeResult new_gebsatz(const QString &Datensatz) = 0;
};
