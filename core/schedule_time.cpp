#include "schedule_time.h"

#include "calendar.h"
#include "local_time.h"

#include <cctype>
#include <charconv>

namespace {

// A small scanner with sscanf's rules for "%d" and literals, without its undefined
// behaviour on numbers that do not fit: those saturate and then fail the range checks.
class CTimeTextScanner {
public:
    explicit CTimeTextScanner(std::string_view text) : Text(text) {}

    // "%d": optional blanks, an optional sign, at least one digit.
    bool Number(int& value) {
        SkipBlanks();
        std::size_t pos = Pos;
        bool negative = false;
        if (pos < Text.size() && (Text[pos] == '-' || Text[pos] == '+'))
            negative = Text[pos++] == '-';
        const std::size_t firstDigit = pos;
        long long magnitude = 0;
        while (pos < Text.size() && std::isdigit(static_cast<unsigned char>(Text[pos]))) {
            if (magnitude < 100000000000LL)
                magnitude = magnitude * 10 + (Text[pos] - '0');
            ++pos;
        }
        if (pos == firstDigit)
            return false;
        Pos = pos;
        const long long signedValue = negative ? -magnitude : magnitude;
        value = signedValue > INT32_MAX   ? INT32_MAX
                : signedValue < INT32_MIN ? INT32_MIN
                                          : static_cast<int>(signedValue);
        return true;
    }

    // A literal character of the pattern: must be the next character.
    bool Literal(char c) {
        if (Pos < Text.size() && Text[Pos] == c) {
            ++Pos;
            return true;
        }
        return false;
    }

    // A blank of the pattern: any amount of white space, including none.
    void SkipBlanks() {
        while (Pos < Text.size() && std::isspace(static_cast<unsigned char>(Text[Pos])))
            ++Pos;
    }

    // Where the scan stands: the characters before it were read.
    std::size_t Position() const { return Pos; }

private:
    std::string_view Text;
    std::size_t Pos = 0;
};

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

// The time of `text` and where its minute ends.
struct CScannedTime {
    TimeValue Time = 0;
    std::size_t End = 0;
};

std::optional<CScannedTime> ScanScheduleTime(std::string_view text) {
    CTimeTextScanner scan(text);
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    const bool read = scan.Number(day) && scan.Literal('-') && scan.Number(month) &&
                      scan.Literal('-') && scan.Number(year) &&
                      (scan.SkipBlanks(), scan.Number(hour)) && scan.Literal(':') &&
                      scan.Number(minute);
    if (!read)
        return std::nullopt;
    if (!InRange(year, 1970, 2038) || !InRange(month, 1, 12) || !InRange(day, 1, 31) ||
        !InRange(hour, 0, 23) || !InRange(minute, 0, 59))
        return std::nullopt;
    const auto time = ResolveLocalTime(CLocalFields{year, month, day, hour, minute, 0});
    if (!time)
        return std::nullopt;
    return CScannedTime{*time, scan.Position()};
}

} // namespace

std::optional<TimeValue> ParseScheduleTime(std::string_view text) {
    const std::optional<CScannedTime> scanned = ScanScheduleTime(text);
    if (!scanned)
        return std::nullopt;
    return scanned->Time;
}

std::string_view ScheduleTimeTail(std::string_view text) {
    const std::optional<CScannedTime> scanned = ScanScheduleTime(text);
    return scanned ? text.substr(scanned->End) : std::string_view();
}

std::string FormatScheduleTime(TimeValue time) {
    return std::string(FormatScheduleTimeText(time).View());
}

CScheduleTimeText FormatScheduleTimeText(TimeValue time) {
    // The last times formatted, a few a thread, each for the zone it was formatted in: the
    // same instant in the same zone always gives the same text.
    struct CFormatted {
        bool Known = false;
        unsigned Generation = 0;
        TimeValue Time = 0;
        CScheduleTimeText Text;
    };
    thread_local std::array<CFormatted, 8> formatted;
    const unsigned generation = LocalZoneGeneration();
    CFormatted& slot = formatted[static_cast<std::size_t>(time) % formatted.size()];
    if (slot.Known && slot.Generation == generation && slot.Time == time)
        return slot.Text;

    // "DD-MM-YYYY hh:mm", as strftime's "%d-%m-%Y %H:%M" writes it, by hand: an editor's
    // save formats two times per event, and strftime cost more than the conversion.
    CScheduleTimeText text;
    const std::optional<CLocalFields> local = BreakLocalTime(time);
    if (!local)
        return text;
    char* const begin = text.Bytes.data();
    char* put = begin;
    const auto twoDigits = [&put](int value) {
        *put++ = static_cast<char>('0' + value / 10);
        *put++ = static_cast<char>('0' + value % 10);
    };
    twoDigits(local->Day);
    *put++ = '-';
    twoDigits(local->Month);
    *put++ = '-';
    put = std::to_chars(put, begin + text.Bytes.size(), local->Year).ptr;
    *put++ = ' ';
    twoDigits(local->Hour);
    *put++ = ':';
    twoDigits(local->Minute);
    text.Size = static_cast<std::size_t>(put - begin);
    slot = CFormatted{true, generation, time, text};
    return text;
}
