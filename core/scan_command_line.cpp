#include "scan_command_line.h"

#include "ascii_text.h"

#include <array>
#include <utility>
#include <vector>

namespace {

// Characters that a backslash escapes between double quotes when the line is split.
bool EscapedInQuotes(char c) {
    return c == '"' || c == '\\' || c == '$' || c == '`' || c == '\n';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What separates the words of the line: space, tab or a line break.
bool IsWordBreak(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The switches of the option flags, in the order the line gives them, and whether each is
// written when its option is set (or when it is clear).
struct CFlagSwitch {
    std::string_view Text;
    bool CScanOptions::*Option;
    bool WrittenWhenSet;
};

constexpr std::array<CFlagSwitch, 10> kFlagSwitches{{
    {"/NOBOOT", &CScanOptions::BootSectors, false},
    {"/NOPART", &CScanOptions::PartitionSectors, false},
    {"/DOALLFILES", &CScanOptions::AllFiles, true},
    {"/PACK", &CScanOptions::PackedFiles, true},
    {"/UNZIP", &CScanOptions::Archives, true},
    {"/BEEP", &CScanOptions::Beep, true},
    {"/ANALYSE", &CScanOptions::Heuristics, true},
    {"/REPAIR", &CScanOptions::Repair, true},
    {"/NOMSG", &CScanOptions::Messages, false},
    {"/EVLOG", &CScanOptions::EventLog, true},
}};

constexpr std::string_view kReport = "/REPORT=\"";
constexpr std::string_view kTell = "/TELL=\"";
constexpr std::string_view kMessage = "/MSG=\"";
constexpr std::string_view kDrives = "/D=";

// One item of a stored line: its text, and for a quoted switch its value read back.
struct CItem {
    std::string_view Text;
    std::string Value;
    bool BlankAfter = false;
};

// Reads a quoted value from just after its opening quote; returns the index after its
// closing quote (or the end of the text when the quote is left open).
std::size_t ReadQuoted(std::string_view text, std::size_t i, std::string& value) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"')
            return i + 1;
        if (c == '\\' && i + 1 < text.size() && EscapedInQuotes(text[i + 1])) {
            // As the splitting reads it: a backslash before a line break joins the lines.
            if (text[i + 1] != '\n')
                value += text[i + 1];
            i += 2;
            continue;
        }
        value += c;
        ++i;
    }
    return i;
}

// Splits the line into items: a quoted switch runs to its closing quote, any other item to
// the next blank outside quotes.
std::vector<CItem> Items(std::string_view text) {
    std::vector<CItem> items;
    std::size_t i = 0;
    while (i < text.size()) {
        if (IsWordBreak(text[i])) {
            if (!items.empty())
                items.back().BlankAfter = true;
            ++i;
            continue;
        }
        const std::size_t start = i;
        CItem item;
        bool quotedSwitch = false;
        for (const std::string_view prefix : {kReport, kTell, kMessage}) {
            if (StartsWithNoCase(text.substr(i), prefix)) {
                i = ReadQuoted(text, i + prefix.size(), item.Value);
                quotedSwitch = true;
                break;
            }
        }
        if (!quotedSwitch) {
            char quote = 0;
            for (; i < text.size() && (quote != 0 || !IsWordBreak(text[i])); ++i) {
                if (quote == 0 && (text[i] == '"' || text[i] == '\''))
                    quote = text[i];
                else if (quote != 0 && text[i] == quote)
                    quote = 0;
                else if (quote != '\'' && text[i] == '\\' && i + 1 < text.size())
                    ++i;
            }
        }
        item.Text = text.substr(start, i - start);
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

std::string QuoteScanValue(std::string_view value) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash stands for itself unless the next character (or the closing quote)
        // would make it an escape.
        const bool escapeBackslash =
            c == '\\' && (i + 1 == value.size() || EscapedInQuotes(value[i + 1]));
        if (c == '"' || escapeBackslash)
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string FormatScanCommandLine(const CScanOptions& options, bool withReport) {
    std::string line = " ";
    if (!options.Drives.empty())
        line += std::string(kDrives) + options.Drives + " ";
    if (withReport && options.Reporting && !options.ReportLocation.empty())
        line += "/REPORT=" + QuoteScanValue(options.ReportLocation) + " ";
    for (const CFlagSwitch& flag : kFlagSwitches) {
        if (options.*flag.Option == flag.WrittenWhenSet)
            line += std::string(flag.Text) + " ";
    }
    if (!options.Destination.empty())
        line += "/TELL=" + QuoteScanValue(options.Destination) + " ";
    if (!options.MessageText.empty())
        line += "/MSG=" + QuoteScanValue(options.MessageText) + " ";
    line += options.ExtraSwitches;
    return line;
}

void ParseScanCommandLine(std::string_view text, CScanOptions& options) {
    std::vector<CItem> items = Items(text);
    std::vector<bool> used(items.size(), false);
    auto find = [&](auto matches) -> CItem* {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!used[i] && matches(items[i].Text)) {
                used[i] = true;
                return &items[i];
            }
        }
        return nullptr;
    };
    for (const CFlagSwitch& flag : kFlagSwitches) {
        const bool present =
            find([&](std::string_view item) { return SameNoCase(item, flag.Text); }) != nullptr;
        options.*flag.Option = present == flag.WrittenWhenSet;
    }
    // A quoted switch with an empty value is never written, so it is not taken for one:
    // kept among the extra switches, it cannot make a later one of its kind move forward.
    auto quoted = [&](std::string_view prefix) -> CItem* {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!used[i] && StartsWithNoCase(items[i].Text, prefix) && !items[i].Value.empty()) {
                used[i] = true;
                return &items[i];
            }
        }
        return nullptr;
    };
    if (options.Messages) {
        if (const CItem* tell = quoted(kTell))
            options.Destination = tell->Value;
        if (const CItem* message = quoted(kMessage))
            options.MessageText = message->Value;
    }
    const CItem* report = quoted(kReport);
    options.Reporting = report != nullptr;
    if (report != nullptr)
        options.ReportLocation = report->Value;
    // The drive switch is "/D=" and at least one letter; anything else is kept as it is.
    auto isDriveSwitch = [](std::string_view item) {
        if (item.size() <= kDrives.size() || item.substr(0, kDrives.size()) != kDrives)
            return false;
        for (const char c : item.substr(kDrives.size())) {
            if (!IsAsciiLetter(c))
                return false;
        }
        return true;
    };
    if (const CItem* drives = find(isDriveSwitch)) {
        options.Drives.clear();
        for (const char c : drives->Text.substr(kDrives.size()))
            options.Drives += LowerAscii(c);
    }
    std::string extra;
    bool blankAfterLast = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (used[i])
            continue;
        if (!extra.empty())
            extra += ' ';
        extra += items[i].Text;
        blankAfterLast = items[i].BlankAfter;
    }
    if (blankAfterLast)
        extra += ' ';
    options.ExtraSwitches = extra;
}
