/*
 * Builds the SDP bodies of a send-only call: an offer of one PCMA audio stream, and an answer that
 * takes the first usable audio stream of an offer. Every accepted m= line carries port 9, and o=
 * and c= carry the given address. To answer, the offer is split into streams, each with its
 * direction attribute. Every other stream is refused with port 0, so the answer keeps one m= line
 * per offered stream, in the offer's order.
 */
#include "l2/MinimalSdp.h"

#include <algorithm>
#include <span>
#include <vector>

namespace {

constexpr std::string_view kDiscardPort = "9";

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Lines may end in CR LF or in LF alone.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
    }
    return lines;
}

std::vector<std::string_view> wordsOf(std::string_view text)
{
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const auto start = text.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        text.remove_prefix(start);
        const auto end = text.find(' ');
        words.push_back(text.substr(0, end));
        // The rest keeps its leading space, which the next pass skips; runs of spaces give no
        // empty words.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end);
    }
    return words;
}

std::string header(std::string_view address)
{
    const std::string family = address.find(':') != std::string_view::npos ? "IP6" : "IP4";
    const std::string where = family + ' ' + std::string(address);
    return "v=0\r\no=- 1 1 IN " + where + "\r\ns=-\r\nc=IN " + where + "\r\nt=0 0\r\n";
}

std::string audio(std::string_view format, std::string_view direction)
{
    std::string stream =
        "m=audio " + std::string(kDiscardPort) + " RTP/AVP " + std::string(format) + "\r\n";
    // Only formats 8 and 0 get an rtpmap line; any other format appears only in the m= line.
    if (format == "8")
        stream += "a=rtpmap:8 PCMA/8000\r\n";
    else if (format == "0")
        stream += "a=rtpmap:0 PCMU/8000\r\n";
    return stream + "a=" + std::string(direction) + "\r\n";
}

// A stream of the offer turned down: its own m= line with port 0.
std::string refused(const std::vector<std::string_view> &media)
{
    // An m= line shorter than four words is refused as an audio line with format 0. "video 5004
    // RTP/AVP 96" is refused as "m=video 0 RTP/AVP 96".
    if (media.size() < 4)
        return "m=" + std::string(media.empty() ? "audio" : media[0]) + " 0 RTP/AVP 0\r\n";
    std::string line = "m=" + std::string(media[0]) + " 0";
    for (std::size_t i = 2; i < media.size(); ++i)
        line += ' ' + std::string(media[i]);
    return line + "\r\n";
}

struct Stream
{
    std::vector<std::string_view> media; // the words of its m= line
    std::string_view direction = "sendrecv";
};

std::vector<Stream> streamsOf(std::string_view sdp)
{
    std::vector<Stream> streams;
    // A direction given before the first m= becomes the default for the streams that follow; a
    // stream's own direction attribute overrides it.
    std::string_view sessionDirection = "sendrecv";
    for (const std::string_view line : linesOf(sdp)) {
        if (line.starts_with("m=")) {
            streams.push_back({wordsOf(line.substr(2)), sessionDirection});
            continue;
        }
        for (const std::string_view direction : {"sendrecv", "sendonly", "recvonly", "inactive"}) {
            if (line == "a=" + std::string(direction))
                (streams.empty() ? sessionDirection : streams.back().direction) = direction;
        }
    }
    return streams;
}

} // namespace

std::string sdpOffer(std::string_view address)
{
    return header(address) + audio("8", "sendonly");
}

std::string sdpAnswer(std::string_view offer, std::string_view address)
{
    std::string answer = header(address);
    bool audioTaken = false;
    for (const Stream &stream : streamsOf(offer)) {
        const auto &media = stream.media;
        // An m= line is usable when it is audio with a non-zero port, an RTP profile and at least
        // one format.
        const bool usable = media.size() >= 4 && media[0] == "audio" && media[1] != "0"
                            && media[2].starts_with("RTP/");
        if (!usable || audioTaken) {
            answer += refused(media);
            continue;
        }
        audioTaken = true;
        const auto formats = std::span(media).subspan(3);
        const auto offered = [&](std::string_view format) {
            return std::find(formats.begin(), formats.end(), format) != formats.end();
        };
        // PCMA is preferred, then PCMU, else the first format offered: "audio 4000 RTP/AVP 0 8"
        // gets 8.
        const std::string_view format = offered("8") ? "8" : offered("0") ? "0" : formats[0];
        // We may send only when the peer receives: a sendrecv or recvonly offer is answered
        // sendonly, and a sendonly or inactive offer is answered inactive.
        const bool weMaySend = stream.direction == "sendrecv" || stream.direction == "recvonly";
        answer += audio(format, weMaySend ? "sendonly" : "inactive");
    }
    return answer;
}
