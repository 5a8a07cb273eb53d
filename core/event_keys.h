#pragma once

#include "schedule_event.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Why an event was rejected: the key whose value could not be read and that value as the
// file gives it (Missing: the key is not there and its default does not do), or that the
// section holds "Event:" but names no event (Misnamed).
struct CEventRejection {
    std::string Key;
    std::string Value;
    bool Missing = false;
    bool Misnamed = false;
};

// The rejection in words for whoever wrote the event, e.g. "cannot read
// PeriodUnits=FORTNIGHT (it takes MINUTE, ...)"; empty when nothing was rejected.
std::string RejectionText(const CEventRejection& rejection);

// Values of an event section are read as a buffer of this size holds them: a longer value
// is cut to its first kEventValueSize - 1 characters.
inline constexpr std::size_t kEventValueSize = 260;

// What the name of every event section begins with, with case.
inline constexpr std::string_view kEventSectionPrefix = "Event:";

// The section is an event's: its name begins with "Event:" (with case) and some text follows.
bool IsEventSection(std::string_view section);

// The event name a section names: the text after "Event:" (with case) at the start of the
// section's name, when some follows. Nothing for any other section.
std::optional<std::string> EventNameOfSection(std::string_view section);

// A section that looks meant as an event but is none: its name holds "Event:" (with case)
// elsewhere than at its start ("Old Event:Nightly"), or nothing follows it ("Event:").
// No event name can be taken from it that names this section (the text after the colon
// would name, read and on saving delete another section), so it is not read as an event.
// Whoever wrote it most likely meant one, though: the engine's walk reports it instead of
// passing over it in silence. Its lines stay in the file untouched.
bool IsMisnamedEventSection(std::string_view section);

// The keys of one event section, as the section gives them, and the event they make. The
// schedule file's reader and the schedule checker both read events through this, so the
// two never disagree on what an event says.
class CEventKeys {
public:
    // The keys an event section is read by, in reading order.
    static constexpr std::size_t kCount = 20;
    static const std::array<std::string_view, kCount>& Names();
    // Which of the keys `key` is, matched without regard to case; nothing for another key.
    static std::optional<std::size_t> IndexOf(std::string_view key);
    // The keys the editor writes for every event, in the order it writes them; reading
    // expects them in this order first.
    static constexpr std::size_t kWrittenCount = 16;
    static const std::array<std::string_view, kWrittenCount>& WrittenNames();

    // Takes one key line of the section, in file order: the first of duplicates counts, and
    // a value is cut as kEventValueSize says. Keys of no event are passed over. The texts
    // are kept as views: they must outlive ReadInto.
    void Take(std::string_view key, std::string_view value);
    // Puts `value` in place of the key's value (for a checker that reads on past a value
    // that failed).
    void Replace(std::size_t index, std::string_view value);
    bool IsPresent(std::size_t index) const { return Present[index]; }

    // Reads the keys into `event` as the engine reads an event: each key that is missing
    // takes its default, in reading order; the first key that fails ends the reading with
    // `rejection` naming it, and the fields after it keep what the event held.
    bool ReadInto(CScheduleEvent& event, CEventRejection& rejection) const;

private:
    std::array<std::string_view, kCount> Values{};
    std::array<bool, kCount> Present{};
    // The place, in the order the editor writes an event's keys, of the key expected next.
    std::uint8_t Expected = 0;
};
