#pragma once

#include <mutex>
#include <string>
#include <string_view>

// disconnect.dat in the working directory: the end reason in double quotes and CR LF, written
// under another name and renamed, so a reader never sees it half written. Written at most
// once per run, whichever thread comes first.
class EndMarker
{
public:
    explicit EndMarker(std::string directory = ".");

    // Writes the reason unless a reason was written before; false when this call wrote
    // nothing (written before, or the file could not be made).
    bool write(std::string_view reason);
    bool written() const;

private:
    const std::string m_file;
    const std::string m_temporary;
    mutable std::mutex m_mutex;
    bool m_written = false;
};
