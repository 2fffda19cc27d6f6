// Profile files (*.prf) with arbitrary content: loading never fails, and what was loaded is
// saved and loaded back unchanged.

#include "FuzzCheck.h"
#include "RoundTrip.h"
#include "intake/RecordProfile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

const QString &profilePath()
{
    static const QTemporaryDir dir;
    static const QString path = [] {
        if (!dir.isValid())
            fuzzCheckFailed("no directory for the profile file", __FILE__, __LINE__);
        return dir.filePath(QStringLiteral("anlage.prf"));
    }();
    return path;
}

// A new file each time: replacing or truncating a file makes some file systems (ext4) write
// its data out at once, which would slow the fuzzer down fivefold.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile::remove(path);
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly));
    FUZZ_CHECK(file.write(content) == content.size());
}

RecordProfile loadCounted(const QString &path)
{
    RecordProfile profile;
    int refreshes = 0;
    ProfileFile::load(path, profile, [&refreshes] { ++refreshes; });
    FUZZ_CHECK(refreshes == 2);
    FUZZ_CHECK(profile.Datensatz_Laenge != 0);
    return profile;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString &path = profilePath();
    writeFile(path, QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    const RecordProfile loaded = loadCounted(path);

    const QByteArray written = ProfileFile::serialize(loaded);
    writeFile(path, written);
    const RecordProfile reloaded = loadCounted(path);
    if (survivesWriting({&loaded.Privat_Kennung, &loaded.Erkennungszeichen, &loaded.Ankommend_Z})) {
        FUZZ_CHECK(reloaded == loaded);
        FUZZ_CHECK(ProfileFile::serialize(reloaded) == written);
    }
    return 0;
}
