/*
 * Turns call scripts from the command line or a script file into CallScript values. Each
 * comma-separated item is split into name, value, count and delay, checked against the other items
 * of its script, and added as timed events, which are then sorted by time. Every bad number,
 * unknown item or conflicting combination throws UsageError, and readScriptFile prefixes that
 * message with the file and line.
 */
#include "call_script.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>

namespace telvarin::sim::capi {

namespace {

constexpr std::uint16_t kDefaultReason = 0x3490; // normal call clearing
constexpr std::uint16_t kDefaultInfoNumber = 0x8001; // ALERTING
constexpr std::uint64_t kMaxDelayMs = 86'400'000;
constexpr std::uint64_t kMaxCount = 100;

// Strips spaces, tabs and carriage returns from both ends; text made only of these gives an empty
// view, which callers treat as nothing left.
std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One item of a call script: name[=value][*count][@ms].
struct Item
{
    std::string_view name;
    std::optional<std::string_view> value;
    std::optional<std::string_view> count;
    std::optional<std::string_view> delay;
};

// Cuts the part behind the last `mark` off `text`, if there is one.
std::optional<std::string_view> cutTail(std::string_view &text, char mark)
{
    const auto at = text.rfind(mark);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view tail = text.substr(at + 1);
    text = text.substr(0, at);
    return tail;
}

Item splitItem(std::string_view text)
{
    Item item;
    // The cuts run from the right in the grammar's order, so "info=5*3@200" gives delay 200, count
    // 3, value 5 and name info; an item out of order such as "info@200*3" yields the delay
    // "200*3", which parseNumber then rejects.
    item.delay = cutTail(text, '@');
    item.count = cutTail(text, '*');
    item.value = cutTail(text, '=');
    item.name = text;
    return item;
}

std::uint16_t parseWord(std::string_view what, std::string_view text)
{
    return static_cast<std::uint16_t>(parseNumber(what, text, 0xFFFF));
}

std::chrono::milliseconds parseMilliseconds(std::string_view what, std::string_view text)
{
    return std::chrono::milliseconds(parseNumber(what, text, kMaxDelayMs));
}

void expectNo(const Item &item, const std::optional<std::string_view> &part, std::string_view what)
{
    if (part)
        throw UsageError("'" + std::string(item.name) + "' takes no " + std::string(what));
}

// An item of an indication: it needs a call that the controller accepted.
bool isIndication(std::string_view name)
{
    // hangup counts here too, so a refused or unconfirmed call cannot carry a hang-up answer
    // either.
    return name == "info" || name == "active" || name == "disconnect" || name == "hangup";
}

} // namespace

std::uint64_t parseNumber(std::string_view what, std::string_view text, std::uint64_t max)
{
    int base = 10;
    std::string_view digits = text;
    // Only a lower- or upper-case 0x prefix switches to base 16; a leading sign makes from_chars
    // fail for the unsigned value.
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    std::uint64_t value = 0;
    const char *const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    // An empty digit run (a bare "0x" too), trailing characters such as "12ms", a value past 64
    // bits or one above max all throw; "0x3490" gives 13456, within 0xFFFF.
    if (digits.empty() || error != std::errc {} || stop != end || value > max)
        throw UsageError(std::string(what) + " expects a number from 0 to " + std::to_string(max)
                         + ", not '" + std::string(text) + "'");
    return value;
}

CallScript parseCallScript(std::string_view text)
{
    CallScript script;
    bool confGiven = false;
    bool endGiven = false;
    bool hangUpGiven = false;
    bool indicationGiven = false;
    std::string_view rest = text;
    // A trailing comma ends the loop because the rest trims to empty, but an empty item between
    // two commas reaches the unknown-item error with an empty name.
    while (!trimmed(rest).empty()) {
        const auto comma = rest.find(',');
        const Item item = splitItem(trimmed(rest.substr(0, comma)));
        rest = comma == std::string_view::npos ? std::string_view {} : rest.substr(comma + 1);

        const std::string name(item.name);
        CallEvent event;
        if (item.delay)
            event.at = parseMilliseconds(name + '@', *item.delay);
        std::uint64_t count = 1;
        // Only info takes a count; every other item, conf and hangup included, throws if one is
        // given.
        if (name == "info" && item.count) {
            count = parseNumber(name + '*', *item.count, kMaxCount);
            if (count == 0)
                throw UsageError("info* expects a count from 1 to " + std::to_string(kMaxCount));
        } else {
            expectNo(item, item.count, "count");
        }
        indicationGiven = indicationGiven || isIndication(name);
        if (name == "conf") {
            expectNo(item, item.delay, "delay");
            if (!item.value || confGiven)
                throw UsageError(
                    "'conf' needs one value, such as conf=0, conf=0x2001 or conf=none");
            // conf=none leaves confInfo at 0 but marks the call silent, so the checks after the
            // loop test both.
            script.silent = *item.value == "none";
            script.confInfo = script.silent ? 0 : parseWord(name, *item.value);
            confGiven = true;
            continue;
        }
        if (name == "hangup") {
            if (!item.value || hangUpGiven)
                throw UsageError("'hangup' needs one value, such as hangup=0 or hangup=0x3490@500");
            script.hangUpReason = parseWord(name, *item.value);
            // hangup adds no event; its parsed delay becomes hangUpDelay.
            script.hangUpDelay = event.at;
            hangUpGiven = true;
            continue;
        }
        const bool ending = name == "disconnect" || name == "drop" || name == "die";
        if (ending && endGiven)
            throw UsageError("a call ends once: one of disconnect, drop or die");
        endGiven = endGiven || ending;
        if (name == "info") {
            event.kind = CallEvent::Kind::Info;
            event.value = item.value ? parseWord(name, *item.value) : kDefaultInfoNumber;
        } else if (name == "active") {
            expectNo(item, item.value, "value");
            event.kind = CallEvent::Kind::Active;
        } else if (name == "disconnect") {
            // disconnect=none adds no event, but endGiven is already set, so no default
            // DISCONNECT_IND is appended and the script itself never ends the call.
            if (item.value == "none") {
                expectNo(item, item.delay, "delay with 'none'");
                continue;
            }
            event.value = item.value ? parseWord(name, *item.value) : kDefaultReason;
        } else if (name == "drop" || name == "die") {
            expectNo(item, item.value, "value");
            event.kind = name == "drop" ? CallEvent::Kind::Drop : CallEvent::Kind::Die;
        } else if (name == "restart") {
            if (!item.value)
                throw UsageError("'restart' needs the time away, such as restart=2000@500");
            event.kind = CallEvent::Kind::Restart;
            // The value is the time away while @ still gives when the restart starts; restart does
            // not set endGiven, so a default DISCONNECT_IND is still appended.
            event.down = parseMilliseconds(name, *item.value);
        } else {
            throw UsageError("unknown call item '" + name + "' in '" + std::string(text) + "'");
        }
        // All copies of an info*COUNT share one time, so they stay adjacent after the stable sort.
        script.events.insert(script.events.end(), count, event);
    }
    if ((script.confInfo != 0 || script.silent) && indicationGiven)
        throw UsageError("a refused or unconfirmed call (conf not 0) has no indications: '"
                         + std::string(text) + "'");
    // The default end has time 0: with "conf=0,info@500" the DISCONNECT_IND sorts ahead of the
    // INFO_IND, since the sort keys on time only.
    if (script.confInfo == 0 && !script.silent && !endGiven)
        script.events.push_back({CallEvent::Kind::Disconnect, kDefaultReason, {}, {}});
    std::stable_sort(script.events.begin(), script.events.end(),
        [](const CallEvent &a, const CallEvent &b) { return a.at < b.at; });
    return script;
}

std::vector<CallScript> readScriptFile(const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        throw UsageError("cannot read script file '" + path + "'");
    std::vector<CallScript> scripts;
    std::string line;
    // number counts skipped lines too, so the error names the file's own line.
    for (int number = 1; std::getline(file, line); ++number) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.starts_with('#'))
            continue;
        try {
            scripts.push_back(parseCallScript(text));
        } catch (const UsageError &error) {
            throw UsageError(path + ':' + std::to_string(number) + ": " + error.what());
        }
    }
    return scripts;
}

} // namespace telvarin::sim::capi
