#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// disconnect.dat in the working directory: the end reason in double quotes and CR LF, then,
// when the program gave the attempt an identity, that identity in decimal and CR LF. Written
// under another name and renamed, so a reader never sees it half written. Written at most
// once per run, whichever thread comes first.
class EndMarker
{
public:
    explicit EndMarker(
        std::optional<std::int64_t> callId = std::nullopt, std::string directory = ".");

    // Writes the reason unless a reason was written (or tried) before. True when the file holds
    // the first reason; false when it could not be made: failure() says why.
    bool write(std::string_view reason);
    bool written() const;
    std::string failure() const;

private:
    const std::optional<std::int64_t> m_callId;
    const std::string m_file;
    const std::string m_temporary;
    mutable std::mutex m_mutex;
    bool m_tried = false;
    std::string m_failure;
};
