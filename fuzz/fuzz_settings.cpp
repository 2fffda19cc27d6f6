// Telvarin.ini and Zeichen_Zahl.ini with arbitrary content: reading never fails, and settings
// that were read are written and read back unchanged.

#include "FuzzCheck.h"
#include "RoundTrip.h"
#include "config/SettingsFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    Settings read;
    SettingsFile::read(content, read);
    const QByteArray written = SettingsFile::serialize(read);
    Settings reread;
    SettingsFile::read(written, reread);
    if (survivesWriting({&read.Daten_Pfad, &read.aktives_Profil, &read.Passwort, &read.Wahl_Zusatz,
            &read.Stoer_Ziel})) {
        FUZZ_CHECK(reread == read);
        FUZZ_CHECK(SettingsFile::serialize(reread) == written);
    }

    TextTable table;
    SettingsFile::readTable(content, table);
    return 0;
}
