#pragma once

#include "intake/RecordDecoder.h"

#include <QStringList>

// Records every record it is handed and answers as told.
class FakeRecordDecoder final : public RecordDecoder
{
public:
    DecodeResult new_gebsatz(const QString &Datensatz) override
    {
        records << Datensatz;
        return result;
    }
    QStringList records;
    DecodeResult result {true, false};
};
