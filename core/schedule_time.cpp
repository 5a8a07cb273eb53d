#include "schedule_time.h"

#include "ascii_text.h"
#include "calendar.h"
#include "local_time.h"

#include <cctype>
#include <charconv>
#include <cstdint>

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

// The form the editor writes, a digit where this has a 0.
constexpr std::string_view kWrittenForm = "00-00-0000 00:00";

// Eight bytes of the written form from `at` as a word (its first byte lowest, as LoadWord
// reads text), each byte made by `byteOf` from the form's character.
template <typename F> constexpr std::uint64_t FormWord(std::size_t at, F byteOf) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i)
        word |= std::uint64_t{byteOf(kWrittenForm[at + i])} << (8 * i);
    return word;
}

// Per half of the form: the form itself, the bytes that must match it exactly (its
// literals) and, of the bytes that hold a digit, the high half and a six.
struct CFormHalf {
    std::uint64_t Form;
    std::uint64_t Literals;
    std::uint64_t DigitHigh;
    std::uint64_t DigitSix;
};
template <std::size_t At>
constexpr CFormHalf kFormHalf = {
    FormWord(At, [](char c) { return unsigned{static_cast<unsigned char>(c)}; }),
    FormWord(At, [](char c) { return c == '0' ? 0x00u : 0xFFu; }),
    FormWord(At, [](char c) { return c == '0' ? 0xF0u : 0x00u; }),
    FormWord(At, [](char c) { return c == '0' ? 0x06u : 0x00u; })};

// The eight bytes of `text` at `at` made a word of their digits' values (of no meaning where
// the form has a literal); false unless they have the form's literals and digits.
template <std::size_t At> bool ReadFormHalf(std::string_view text, std::uint64_t& values) {
    constexpr CFormHalf half = kFormHalf<At>;
    values = LoadWord(text.data() + At) ^ half.Form;
    // A digit's byte is now 0 to 9: nothing in its high half, nor after adding six.
    return (values & (half.Literals | half.DigitHigh)) == 0 &&
           ((values + half.DigitSix) & half.DigitHigh) == 0;
}

// Byte `n` of a word (the text's byte at n, as LoadWord reads it).
int ByteOf(std::uint64_t word, int n) {
    return static_cast<int>((word >> (8 * n)) & 0xFF);
}

// Reads a text of the written form, followed by nothing or by a non-digit, as two words of
// eight bytes: for such a text it gives what the scanner gives, without a look at each
// character's class (the scanner was a sixth of reading the events of a schedule,
// bench_schedule_file's BM_EngineRead with 1000 events). False for any other text.
bool ReadWrittenForm(std::string_view text, int& day, int& month, int& year, int& hour,
                     int& minute) {
    static_assert(kWrittenForm.size() == 16, "two words of eight bytes");
    const std::size_t size = kWrittenForm.size();
    if (text.size() < size || (text.size() > size && text[size] >= '0' && text[size] <= '9'))
        return false;
    std::uint64_t first = 0;  // DD-MM-YY
    std::uint64_t second = 0; // YY hh:mm
    if (!ReadFormHalf<0>(text, first) || !ReadFormHalf<8>(text, second))
        return false;
    day = ByteOf(first, 0) * 10 + ByteOf(first, 1);
    month = ByteOf(first, 3) * 10 + ByteOf(first, 4);
    year = ByteOf(first, 6) * 1000 + ByteOf(first, 7) * 100 + ByteOf(second, 0) * 10 +
           ByteOf(second, 1);
    hour = ByteOf(second, 3) * 10 + ByteOf(second, 4);
    minute = ByteOf(second, 6) * 10 + ByteOf(second, 7);
    return true;
}

std::optional<CScannedTime> ScanScheduleTime(std::string_view text) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;
    std::size_t end = kWrittenForm.size();
    if (!ReadWrittenForm(text, day, month, year, hour, minute)) {
        CTimeTextScanner scan(text);
        const bool read = scan.Number(day) && scan.Literal('-') && scan.Number(month) &&
                          scan.Literal('-') && scan.Number(year) &&
                          (scan.SkipBlanks(), scan.Number(hour)) && scan.Literal(':') &&
                          scan.Number(minute);
        if (!read)
            return std::nullopt;
        end = scan.Position();
    }
    if (!InRange(year, 1970, 2038) || !InRange(month, 1, 12) || !InRange(day, 1, 31) ||
        !InRange(hour, 0, 23) || !InRange(minute, 0, 59))
        return std::nullopt;
    const auto time = ResolveLocalTime(CLocalFields{year, month, day, hour, minute, 0});
    if (!time)
        return std::nullopt;
    return CScannedTime{*time, end};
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
