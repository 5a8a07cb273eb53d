#include "schedule_check.h"

#include "ascii_text.h"
#include "event_keys.h"
#include "event_keywords.h"
#include "schedule_event.h"
#include "schedule_time.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

namespace {

// --- The text as the schedule file's reader sees it. ---

// Names and values end at a NUL byte, as they would in a character buffer.
std::string_view CutAtNul(std::string_view text) {
    // find gives npos when there is no NUL, and min with the size then keeps the whole view;
    // "ab\0c" becomes "ab".
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// Key and Value are views into the checked text, so that text must outlive every CKeyLine made
// from it.
struct CKeyLine {
    std::size_t Line = 0;
    std::string_view Key;
    std::string_view Value;
};

// A section: its header's line and name, its key lines, and the lines that are neither a
// key line nor blank. The lines before the first header form a section without a header.
struct CSection {
    // False only for the first section, the one that gathers the lines before any header; its Line
    // stays 0.
    bool HasHeader = false;
    std::size_t Line = 0;
    std::string_view Name;
    std::vector<CKeyLine> Keys;
    std::vector<std::size_t> OtherLines;
};

// Lines end at LF, CRLF or a lone CR. A header is a line that starts with '[' (after blanks)
// and holds a ']'; its name is what lies between them, without blanks. A key line holds an
// '=' with a key before it; key and value are trimmed and end at a NUL.
std::vector<CSection> ReadSections(std::string_view text) {
    // Starts with one headerless section so that lines before the first header have a home; a
    // result of size 1 therefore means the text has no header at all.
    std::vector<CSection> sections(1);
    std::size_t lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Counted before blank lines are skipped, so reported lines match an editor's numbering.
        ++lineNumber;
        std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = text.substr(pos);
            pos = text.size();
        } else {
            line = text.substr(pos, end - pos);
            pos =
                end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        }
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty())
            continue;
        // The name runs from the '[' to the first ']', and anything after that ']' is dropped: "[
        // Event:x ] junk" is named "Event:x", and "[]" gets an empty name.
        if (trimmed.front() == '[' && trimmed.find(']') != std::string_view::npos) {
            CSection section;
            section.HasHeader = true;
            section.Line = lineNumber;
            section.Name = Trim(CutAtNul(trimmed.substr(1, trimmed.find(']') - 1)));
            sections.push_back(std::move(section));
            continue;
        }
        // The split is at the first '=', so a value may itself hold '='. A line starting with '='
        // has an empty key and lands in OtherLines.
        const std::size_t equals = line.find('=');
        const std::string_view key = equals == std::string_view::npos
                                         ? std::string_view()
                                         : Trim(CutAtNul(line.substr(0, equals)));
        if (key.empty())
            sections.back().OtherLines.push_back(lineNumber);
        else
            sections.back().Keys.push_back(
                CKeyLine{lineNumber, key, Trim(CutAtNul(line.substr(equals + 1)))});
    }
    return sections;
}

// A line whose first character says it is a remark; the reader passes over it as it
// passes over any line that is no key of the section.
bool IsRemark(std::string_view key) {
    return !key.empty() && (key.front() == ';' || key.front() == '#');
}

// Edits (insert, delete, change one letter, without regard to case) between two short words.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Single-row edit distance: diagonal carries the previous row's entry at j-1. A swap counts as
    // two edits, so "Enabeld" and "Enabled" are 2 apart.
    const std::string x = LowerAsciiText(a);
    const std::string y = LowerAsciiText(b);
    std::vector<std::size_t> row(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[y.size()];
}

// The known key that `key` is most likely a misspelling of, if one is close enough.
std::optional<std::string_view> CloseKey(std::string_view key,
                                         const std::vector<std::string_view>& known) {
    std::optional<std::string_view> best;
    // Up to 1 edit for keys under 5 characters, 2 for longer ones. Because the test is <=, a later
    // name at the same distance replaces an earlier one, so the last best match in `known` wins.
    std::size_t bestDistance = key.size() < 5 ? 1 : 2;
    for (const std::string_view name : known) {
        const std::size_t distance = EditDistance(key, name);
        if (distance <= bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best;
}

// --- The checks. ---

// The value of each event key as the file gives it, when it is given.
using CGivenKeys = std::array<std::optional<std::string_view>, CEventKeys::kCount>;

// Compared without regard to case wherever it is used.
constexpr std::string_view kSetupSection = "SchedulerSetup";

class CChecker {
public:
    // Single-use: Check moves Result out, so each call to CheckScheduleText builds a new checker.
    explicit CChecker(TimeValue now) : Now(now) {}

    CScheduleCheck Check(std::string_view text) {
        // A UTF-8 byte-order mark, as some editors write one, is no part of the first line.
        if (text.starts_with("\xEF\xBB\xBF"))
            text.remove_prefix(3);
        const std::vector<CSection> sections = ReadSections(text);
        // Only the headerless section exists, so no line was a header.
        if (sections.size() == 1)
            Add(0, ProblemKind::Error,
                "the file has no sections: the engine takes it for an empty file or no schedule "
                "file and runs nothing");
        for (const CKeyLine& key : sections.front().Keys)
            Add(key.Line, ProblemKind::Warning,
                "\"" + std::string(key.Key) + "\" stands before any section and is ignored");
        // Keyed by the lower-case name. emplace never replaces an entry, so each name keeps the
        // first section that bore it, and Repeated can point at that section's line.
        std::map<std::string, const CSection*> seen;
        for (std::size_t i = 1; i < sections.size(); ++i) {
            const CSection& section = sections[i];
            const auto [first, isNew] = seen.emplace(LowerAsciiText(section.Name), &section);
            if (!isNew)
                Repeated(section, *first->second);
            else if (SameNoCase(section.Name, kSetupSection))
                CheckSetup(section);
            else if (const std::optional<std::string> name = EventNameOfSection(section.Name))
                CheckEvent(section, *name);
            else
                OtherSection(section);
        }
        std::stable_sort(
            Result.Problems.begin(), Result.Problems.end(),
            [](const CScheduleProblem& a, const CScheduleProblem& b) { return a.Line < b.Line; });
        return std::move(Result);
    }

private:
    void Add(std::size_t line, ProblemKind kind, std::string text) {
        Result.Problems.push_back(CScheduleProblem{line, kind, std::move(text)});
    }

    static std::string Header(const CSection& section) {
        return "[" + std::string(section.Name) + "]";
    }

    // Sections are found by name without regard to case: only the first of a name is read.
    void Repeated(const CSection& section, const CSection& first) {
        const std::string where = " at line " + std::to_string(first.Line);
        // Applies only when both names read as events and differ in their exact text; any other
        // repeat, including an exact duplicate, gets the general message.
        if (EventNameOfSection(section.Name) && EventNameOfSection(first.Name) &&
            section.Name != first.Name)
            Add(section.Line, ProblemKind::Warning,
                "the event \"" + *EventNameOfSection(section.Name) +
                    "\" differs from the event \"" + *EventNameOfSection(first.Name) + "\"" +
                    where +
                    " only in case: section names match regardless of case, so the engine "
                    "reads only the first and ignores this one");
        else
            Add(section.Line, ProblemKind::Warning,
                Header(section) + " repeats the section" + where +
                    " (names match regardless of case): the engine reads only the first and "
                    "ignores this one");
    }

    // Keys of a section that come again: the first one counts.
    void RepeatedKey(const CKeyLine& key, std::size_t firstLine) {
        Add(key.Line, ProblemKind::Warning,
            std::string(key.Key) + " is given again: the engine uses the first, at line " +
                std::to_string(firstLine));
    }

    void UnknownKey(const CKeyLine& key, const std::string& where,
                    const std::vector<std::string_view>& known) {
        std::string text =
            "unknown key \"" + std::string(key.Key) + "\" in " + where + " is ignored";
        if (const auto close = CloseKey(key.Key, known))
            text += " (did you mean " + std::string(*close) + "?)";
        Add(key.Line, ProblemKind::Warning, std::move(text));
    }

    void StrayLines(const CSection& section) {
        for (const std::size_t line : section.OtherLines)
            Add(line, ProblemKind::Warning,
                "this line is neither key=value nor a section header: the engine ignores it");
    }

    void CheckSetup(const CSection& section) {
        // Only FileStatus has its value checked; LogFile is accepted with any value.
        static const std::vector<std::string_view> kKnown = {"FileStatus", "LogFile"};
        std::map<std::string, std::size_t> firstLines;
        for (const CKeyLine& key : section.Keys) {
            if (IsRemark(key.Key))
                continue;
            // Remark keys are skipped before this point, so they are never reported as repeated.
            const auto [first, isNew] = firstLines.emplace(LowerAsciiText(key.Key), key.Line);
            if (!isNew) {
                RepeatedKey(key, first->second);
                continue;
            }
            if (SameNoCase(key.Key, "FileStatus")) {
                // The three accepted statuses are compared without regard to case.
                if (!SameNoCase(key.Value, "CHANGES_MADE") &&
                    !SameNoCase(key.Value, "CHANGES_SEEN") && !SameNoCase(key.Value, "LOCKED"))
                    Add(key.Line, ProblemKind::Warning,
                        "FileStatus=" + std::string(key.Value) +
                            " is none of CHANGES_MADE, CHANGES_SEEN and LOCKED: the engine "
                            "does not take it as a change");
            } else if (!SameNoCase(key.Key, "LogFile")) {
                UnknownKey(key, Header(section), kKnown);
            }
        }
        StrayLines(section);
    }

    void OtherSection(const CSection& section) {
        // A misnamed event section is tested first and counts as an error. A name that merely
        // contains "event" in any case only draws a warning.
        if (IsMisnamedEventSection(section.Name)) {
            CEventRejection misnamed;
            misnamed.Misnamed = true;
            Add(section.Line, ProblemKind::Error,
                Header(section) + ": " + RejectionText(misnamed) + "; the engine skips it");
        } else if (LowerAsciiText(section.Name).find("event") != std::string::npos) {
            Add(section.Line, ProblemKind::Warning,
                Header(section) +
                    " is no event section, so the engine ignores it: an event section is "
                    "named [Event:name], with \"Event:\" written just so");
        } else {
            Add(section.Line, ProblemKind::Warning,
                Header(section) + " is neither [SchedulerSetup] nor an event: the engine "
                                  "ignores it");
        }
    }

    void CheckEvent(const CSection& section, const std::string& name) {
        const std::string what = "the event \"" + name + "\"";
        // Built once, on the first call, from the engine's own key names, so misspellings are
        // matched against the same list the reader uses.
        static const std::vector<std::string_view> kKnown(CEventKeys::Names().begin(),
                                                          CEventKeys::Names().end());
        CEventKeys keys;
        CGivenKeys given;
        // Zero for keys the section does not give. The rejection report relies on this and falls
        // back to the header line for a missing key.
        std::array<std::size_t, CEventKeys::kCount> lines{};
        for (const CKeyLine& key : section.Keys) {
            if (IsRemark(key.Key))
                continue;
            const std::optional<std::size_t> index = CEventKeys::IndexOf(key.Key);
            if (!index) {
                UnknownKey(key, what, kKnown);
                continue;
            }
            // Duplicate detection goes by the index, so keys that map to the same index count as
            // the same key, and the repeat points at the line of the first.
            if (keys.IsPresent(*index)) {
                RepeatedKey(key, lines[*index]);
                continue;
            }
            keys.Take(key.Key, key.Value);
            given[*index] = key.Value;
            lines[*index] = key.Line;
            // Any value at least kEventValueSize characters long draws the warning, since only
            // kEventValueSize - 1 of its characters are read.
            if (key.Value.size() >= kEventValueSize)
                Add(key.Line, ProblemKind::Warning,
                    std::string(key.Key) + " is longer than the engine reads: only its first " +
                        std::to_string(kEventValueSize - 1) + " characters count");
        }
        StrayLines(section);

        // Every value the engine cannot read, not only the first: a value that fails is
        // set aside for one that reads, and the event read again.
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kStandIns = {{
            {"StartTime", "01-01-2000 00:00"},
            {"EndTime", ""},
            {"PeriodUnits", "ONCE"},
            {"PeriodValue", "1"},
            {"EventType", "SPAWN"},
            {"CmdLine", "x"},
            {"LogAction", "NEVER"},
        }};
        CScheduleEvent event;
        CEventRejection rejection;
        bool skipped = false;
        for (std::size_t round = 0; round <= kStandIns.size(); ++round) {
            if (keys.ReadInto(event, rejection))
                break;
            skipped = true;
            // Dereferenced without a check, so the rejection's Key is taken to be one of the event
            // keys.
            const std::size_t index = *CEventKeys::IndexOf(rejection.Key);
            // A missing key has no line of its own, so the error goes on the section header.
            Add(rejection.Missing ? section.Line : lines[index], ProblemKind::Error,
                what + ": " + RejectionText(rejection) + "; the engine skips this event");
            const auto standIn =
                std::find_if(kStandIns.begin(), kStandIns.end(),
                             [&](const auto& s) { return s.first == rejection.Key; });
            if (standIn == kStandIns.end())
                break;
            keys.Replace(index, standIn->second);
        }
        if (skipped)
            return;
        ++Result.Events;
        CheckValues(given, lines, event, what);
    }

    // What an event that reads says, where that is most likely not what was meant.
    // `values` and `lines` hold each key's value as the file gives it and its line.
    void CheckValues(const CGivenKeys& values,
                     const std::array<std::size_t, CEventKeys::kCount>& lines,
                     const CScheduleEvent& event, const std::string& what) {
        // Both lambdas look up names written in this function, so IndexOf is expected to find each
        // of them.
        const auto valueOf = [&](std::string_view key) {
            return values[*CEventKeys::IndexOf(key)];
        };
        const auto lineOf = [&](std::string_view key) { return lines[*CEventKeys::IndexOf(key)]; };

        for (const std::string_view key :
             {std::string_view("StartTime"), std::string_view("EndTime")}) {
            const auto value = valueOf(key);
            if (!value)
                continue;
            // Whatever follows the minute is ignored by the reader. For "05-06-2000 11:39 PM" the
            // tail is "PM", which also draws the 24-hour hint.
            const std::string_view tail = Trim(ScheduleTimeTail(*value));
            if (tail.empty())
                continue;
            std::string text = what + ": \"" + std::string(tail) + "\" after the minute of " +
                               std::string(key) + " is ignored";
            if (SameNoCase(tail, "AM") || SameNoCase(tail, "PM"))
                text += " (times are on the 24-hour clock, e.g. 23:39 for 11:39 PM)";
            Add(lineOf(key), ProblemKind::Warning, std::move(text));
        }
        for (const std::string_view key :
             {std::string_view("Enabled"), std::string_view("WeekendDisable")}) {
            const auto value = valueOf(key);
            // Mirrors BoolFromText: anything but TRUE in some case reads as false, so "yes" or "1"
            // silently disables.
            if (value && !SameNoCase(*value, "TRUE") && !SameNoCase(*value, "FALSE"))
                Add(lineOf(key), ProblemKind::Warning,
                    what + ": " + std::string(key) + "=" + std::string(*value) +
                        " reads as FALSE (it takes TRUE or FALSE)");
        }
        // Mirrors SetWindowType, which falls back to Normal for an unknown keyword and never
        // fails.
        if (const auto value = valueOf("WindowType"); value && !WindowTypeFromKeyword(*value))
            Add(lineOf("WindowType"), ProblemKind::Warning,
                what + ": WindowType=" + std::string(*value) +
                    " reads as NORMAL (it takes NORMAL, MIN, MAX or HIDDEN)");

        // PATTERN is timed like ONCE, so both are treated as one-time here.
        const bool oneTime =
            event.PeriodUnits == PeriodUnit::Once || event.PeriodUnits == PeriodUnit::Pattern;
        // Compares with StartTime, so a one-time event exactly at `now` is not reported.
        if (oneTime && event.StartTime < Now) {
            Add(lineOf("StartTime"), ProblemKind::Warning,
                what + ": a one-time event whose time is past: it will not run");
        } else if (!oneTime && event.EndTime != 0) {
            const std::size_t line = lineOf("EndTime");
            // Checked before the past-end case, so an end at or before the start is reported even
            // when it also lies in the past.
            if (event.EndTime <= event.StartTime)
                Add(line, ProblemKind::Warning,
                    what + ": its end is not after its start: it never runs");
            else if (event.EndTime <= Now)
                Add(line, ProblemKind::Warning, what + ": its end is past: it runs no more");
        }
    }

    TimeValue Now;
    CScheduleCheck Result;
};

} // namespace

// Counts problems of one kind; Events is kept apart and is not part of this count.
std::size_t CScheduleCheck::Count(ProblemKind kind) const {
    return static_cast<std::size_t>(
        std::count_if(Problems.begin(), Problems.end(),
                      [kind](const CScheduleProblem& problem) { return problem.Kind == kind; }));
}

CScheduleCheck CheckScheduleText(std::string_view text, TimeValue now) {
    return CChecker(now).Check(text);
}

// Drops the headerless part and [SchedulerSetup] from both texts, then compares section names and
// key lines in order, with case. Line numbers and lines that are no key line are ignored, while
// remark key lines and repeated sections still count.
bool SameEventSections(std::string_view a, std::string_view b) {
    const auto events = [](std::string_view text) {
        std::vector<CSection> sections = ReadSections(text);
        std::erase_if(sections, [](const CSection& section) {
            return !section.HasHeader || SameNoCase(section.Name, kSetupSection);
        });
        return sections;
    };
    const std::vector<CSection> first = events(a);
    const std::vector<CSection> second = events(b);
    // The four-iterator form of equal also compares lengths, so a section added at the end makes
    // the texts differ.
    return std::equal(first.begin(), first.end(), second.begin(), second.end(),
                      [](const CSection& x, const CSection& y) {
                          return x.Name == y.Name &&
                                 std::equal(x.Keys.begin(), x.Keys.end(), y.Keys.begin(),
                                            y.Keys.end(), [](const CKeyLine& k, const CKeyLine& l) {
                                                return k.Key == l.Key && k.Value == l.Value;
                                            });
                      });
}

std::string ProblemLine(std::string_view fileName, const CScheduleProblem& problem) {
    std::string line(fileName);
    if (problem.Line != 0)
        line += ":" + std::to_string(problem.Line);
    line += problem.Kind == ProblemKind::Error ? ": error: " : ": warning: ";
    return line + problem.Text;
}

std::string CheckSummary(std::string_view fileName, const CScheduleCheck& check) {
    // The plural adds "s" to every count but 1: "0 errors", "1 warning", "2 events".
    const auto counted = [](std::size_t count, const char* what) {
        return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
    };
    return std::string(fileName) + ": " + counted(check.Count(ProblemKind::Error), "error") + ", " +
           counted(check.Count(ProblemKind::Warning), "warning") + "; " +
           counted(check.Events, "event") + " would run.";
}
