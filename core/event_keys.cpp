#include "event_keys.h"

#include "ascii_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

enum class EventKey {
    StartTime,
    EndTime,
    Enabled,
    WeekendDisable,
    PeriodUnits,
    PeriodValue,
    Dependency,
    EventType,
    Description,
    ProgDescription,
    StartDirectory,
    WindowType,
    CmdLine,
    CmdParams,
    TargetMachine,
    TargetUser,
    ResponseHandler,
    ResponseTable,
    UserToNotify,
    LogAction,
};
constexpr std::array<std::string_view, CEventKeys::kCount> kEventKeyNames = {
    "StartTime",      "EndTime",         "Enabled",       "WeekendDisable", "PeriodUnits",
    "PeriodValue",    "Dependency",      "EventType",     "Description",    "ProgDescription",
    "StartDirectory", "WindowType",      "CmdLine",       "CmdParams",      "TargetMachine",
    "TargetUser",     "ResponseHandler", "ResponseTable", "UserToNotify",   "LogAction"};

// The event's keys grouped by length, so that a key of the file is compared with the few
// names of its own length only (at most four), and first as spelt, the way the editor
// writes them: matching the keys was half of reading the events of a schedule
// (bench_schedule_file's BM_EditorRead, 1000 events) when each key was compared without
// regard to case with every name.
struct CKeysOfLength {
    std::array<std::uint8_t, 4> Index{};
    std::size_t Count = 0;
};
constexpr std::size_t kLongestEventKey = 15;
static_assert(std::all_of(kEventKeyNames.begin(), kEventKeyNames.end(),
                          [](std::string_view name) {
                              return name.size() >= 4 && name.size() <= kLongestEventKey;
                          }),
              "WordsOf reads four bytes at least, and the table goes up to the longest key");
constexpr std::array<CKeysOfLength, kLongestEventKey + 1> kEventKeysByLength = [] {
    std::array<CKeysOfLength, kLongestEventKey + 1> table{};
    for (std::size_t i = 0; i < CEventKeys::kCount; ++i) {
        CKeysOfLength& same = table[kEventKeyNames[i].size()];
        same.Index[same.Count++] = static_cast<std::uint8_t>(i);
    }
    return table;
}();

// A name of 4 to 15 bytes as two words: its first eight bytes and its last eight (which
// overlap), or for a name of fewer than eight its first four and its last four. Two names
// of the same length are spelt alike exactly when their words are equal: a key spelt as the
// editor writes it is matched by two comparisons, with no call and no loop over its bytes.
struct CKeyWords {
    std::uint64_t Head = 0;
    std::uint64_t Tail = 0;
    bool operator==(const CKeyWords&) const = default;
};

template <typename Word> CKeyWords WordsOfSize(std::string_view name) {
    Word head;
    Word tail;
    std::memcpy(&head, name.data(), sizeof head);
    std::memcpy(&tail, name.data() + name.size() - sizeof tail, sizeof tail);
    return {head, tail};
}

CKeyWords WordsOf(std::string_view name) {
    return name.size() >= sizeof(std::uint64_t) ? WordsOfSize<std::uint64_t>(name)
                                                : WordsOfSize<std::uint32_t>(name);
}

const std::array<CKeyWords, CEventKeys::kCount> kEventKeyWords = [] {
    std::array<CKeyWords, CEventKeys::kCount> words{};
    for (std::size_t i = 0; i < CEventKeys::kCount; ++i)
        words[i] = WordsOf(kEventKeyNames[i]);
    return words;
}();

// Which of the event's keys `key` is, matched without regard to case; kCount for none.
std::size_t KeyIndex(std::string_view key) {
    if (key.size() > kLongestEventKey)
        return CEventKeys::kCount;
    // No key is shorter than four bytes (WordsOf needs that many): those lengths have none.
    const CKeysOfLength& same = kEventKeysByLength[key.size()];
    if (same.Count == 0)
        return CEventKeys::kCount;
    const CKeyWords words = WordsOf(key);
    for (std::size_t k = 0; k < same.Count; ++k)
        if (kEventKeyWords[same.Index[k]] == words)
            return same.Index[k];
    for (std::size_t k = 0; k < same.Count; ++k)
        if (SameNoCase(kEventKeyNames[same.Index[k]], key))
            return same.Index[k];
    return CEventKeys::kCount;
}

// The keys in the order the editor writes them (CScheduleFile::WriteEvent), and for each key
// its place in that order plus one (0 for a key the editor does not write). A section the
// editor wrote is matched key after key against the key expected next, one comparison of
// the length and two of words, instead of a lookup per key: the lookup was a fifth of
// reading the events of a schedule (bench_schedule_file's BM_EngineRead, 16,000 keys).
constexpr std::array<EventKey, CEventKeys::kWrittenCount> kWrittenOrder = {
    EventKey::Description,    EventKey::StartTime,     EventKey::EndTime,
    EventKey::WeekendDisable, EventKey::Enabled,       EventKey::PeriodUnits,
    EventKey::PeriodValue,    EventKey::EventType,     EventKey::StartDirectory,
    EventKey::CmdLine,        EventKey::CmdParams,     EventKey::ProgDescription,
    EventKey::WindowType,     EventKey::TargetMachine, EventKey::UserToNotify,
    EventKey::LogAction};
constexpr std::array<std::uint8_t, CEventKeys::kCount> kAfterWritten = [] {
    std::array<std::uint8_t, CEventKeys::kCount> after{};
    for (std::size_t place = 0; place < kWrittenOrder.size(); ++place)
        after[static_cast<std::size_t>(kWrittenOrder[place])] =
            static_cast<std::uint8_t>(place + 1);
    return after;
}();

// Which of the event's keys `key` is when it is spelt as the key at `place` of the written
// order; kCount otherwise.
std::size_t WrittenKeyAt(std::size_t place, std::string_view key) {
    if (place >= kWrittenOrder.size())
        return CEventKeys::kCount;
    const auto index = static_cast<std::size_t>(kWrittenOrder[place]);
    return key.size() == kEventKeyNames[index].size() && WordsOf(key) == kEventKeyWords[index]
               ? index
               : CEventKeys::kCount;
}

// Puts `text`, which never lies in `to` (it is the file's or a default), in place of what
// `to` holds. Most of an event's texts are empty: those cost no call at all. The others are
// appended to the emptied string: assign's general replace, which allows for a text within
// the string itself, cost twice as much (bench_schedule_file's BM_EngineRead, eight texts an
// event).
void SetText(std::string& to, std::string_view text) {
    to.clear();
    if (!text.empty())
        to.append(text);
}

} // namespace

bool IsEventSection(std::string_view section) {
    return section.size() > kEventSectionPrefix.size() && section.starts_with(kEventSectionPrefix);
}

std::optional<std::string> EventNameOfSection(std::string_view section) {
    if (!IsEventSection(section))
        return std::nullopt;
    return std::string(section.substr(kEventSectionPrefix.size()));
}

bool IsMisnamedEventSection(std::string_view section) {
    return section.find(kEventSectionPrefix) != std::string_view::npos && !IsEventSection(section);
}

const std::array<std::string_view, CEventKeys::kCount>& CEventKeys::Names() {
    return kEventKeyNames;
}

const std::array<std::string_view, CEventKeys::kWrittenCount>& CEventKeys::WrittenNames() {
    static constexpr std::array<std::string_view, kWrittenCount> names = [] {
        std::array<std::string_view, kWrittenCount> spelt{};
        for (std::size_t place = 0; place < kWrittenCount; ++place)
            spelt[place] = kEventKeyNames[static_cast<std::size_t>(kWrittenOrder[place])];
        return spelt;
    }();
    return names;
}

std::optional<std::size_t> CEventKeys::IndexOf(std::string_view key) {
    const std::size_t index = KeyIndex(key);
    return index == kCount ? std::nullopt : std::optional<std::size_t>(index);
}

void CEventKeys::Take(std::string_view key, std::string_view value) {
    std::size_t index = WrittenKeyAt(Expected, key);
    if (index == kCount) {
        index = KeyIndex(key);
        if (index == kCount)
            return;
    }
    // A key of the written order sets the expectation to the key written after it; any
    // other key leaves it where it was.
    if (kAfterWritten[index] != 0)
        Expected = kAfterWritten[index];
    if (!Present[index]) {
        Present[index] = true;
        Values[index] = value.substr(0, kEventValueSize - 1);
    }
}

void CEventKeys::Replace(std::size_t index, std::string_view value) {
    Present[index] = true;
    Values[index] = value;
}

bool CEventKeys::ReadInto(CScheduleEvent& event, CEventRejection& rejection) const {
    const auto get = [&](EventKey key, std::string_view defaultValue) {
        const auto index = static_cast<std::size_t>(key);
        return Present[index] ? Values[index] : defaultValue;
    };
    // Names the key that ended the reading, with its value as the file gives it.
    const auto reject = [&](EventKey key) {
        const auto index = static_cast<std::size_t>(key);
        rejection.Key = kEventKeyNames[index];
        rejection.Value.assign(Values[index]);
        rejection.Missing = !Present[index];
        return false;
    };
    rejection = CEventRejection{};

    // In this order; the first key that fails ends the reading, and the fields after it
    // keep what the event held. Texts are assigned into the event's own storage.
    if (!event.SetStartTime(get(EventKey::StartTime, "")))
        return reject(EventKey::StartTime);
    if (!event.SetEndTime(get(EventKey::EndTime, "")))
        return reject(EventKey::EndTime);
    event.Enabled = CScheduleEvent::BoolFromText(get(EventKey::Enabled, "TRUE"));
    event.WeekendDisable = CScheduleEvent::BoolFromText(get(EventKey::WeekendDisable, "FALSE"));
    if (!event.SetPeriodUnits(get(EventKey::PeriodUnits, "")))
        return reject(EventKey::PeriodUnits);
    // Fails for a value that is no count of 1 to 65535 and for a period too long to step by.
    if (!event.SetPeriodValue(get(EventKey::PeriodValue, "1")))
        return reject(EventKey::PeriodValue);
    SetText(event.Dependency, get(EventKey::Dependency, ""));
    if (!event.SetEventType(get(EventKey::EventType, "SPAWN")))
        return reject(EventKey::EventType);
    SetText(event.Description, get(EventKey::Description, ""));
    SetText(event.ProgDescription, get(EventKey::ProgDescription, ""));
    SetText(event.StartDirectory, get(EventKey::StartDirectory, ""));
    event.SetWindowType(get(EventKey::WindowType, "NORMAL"));
    SetText(event.CmdLine, get(EventKey::CmdLine, ""));
    if (event.EventType == EventType::Spawn && event.CmdLine.empty())
        return reject(EventKey::CmdLine);
    SetText(event.CmdParams, get(EventKey::CmdParams, ""));
    SetText(event.TargetMachine, get(EventKey::TargetMachine, "LOCAL"));
    SetText(event.TargetUser, get(EventKey::TargetUser, ""));
    SetText(event.ResponseHandler, get(EventKey::ResponseHandler, ""));
    SetText(event.ResponseTable, get(EventKey::ResponseTable, ""));
    SetText(event.UserToNotify, get(EventKey::UserToNotify, ""));
    if (!event.SetLogAction(get(EventKey::LogAction, "NEVER")))
        return reject(EventKey::LogAction);
    return true;
}

std::string RejectionText(const CEventRejection& rejection) {
    if (rejection.Misnamed)
        return "the section is not named \"Event:\" followed by the event's name";
    if (rejection.Key.empty())
        return {};
    std::string text = rejection.Missing ? rejection.Key + " is missing"
                       : rejection.Value.empty()
                           ? rejection.Key + " is empty"
                           : "cannot read " + rejection.Key + "=" + rejection.Value;
    // What the key takes, so the reader can mend the event from this line alone.
    static constexpr struct {
        std::string_view Key;
        std::string_view Takes;
    } kTakes[] = {
        {"StartTime", "a time written day-month-year hour:minute, e.g. 05-06-2026 14:30"},
        {"EndTime", "a time written day-month-year hour:minute, or nothing for no end"},
        {"PeriodUnits", "MINUTE, HOUR, DAY, WEEK, MONTH, END_OF_MONTH, PATTERN or ONCE"},
        {"PeriodValue", "a number of units from 1 to 65535, at most 3550 for WEEK"},
        {"EventType", "NORRIK, CALPEX, SPAWN or MESSAGE"},
        {"CmdLine", "the program to start; a SPAWN event needs one"},
        {"LogAction", "ALWAYS, FAIL_ONLY or NEVER"},
    };
    for (const auto& entry : kTakes)
        if (entry.Key == rejection.Key)
            text += std::string(" (it takes ") + std::string(entry.Takes) + ")";
    return text;
}
