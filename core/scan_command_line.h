#pragma once

#include <string>
#include <string_view>

// The scanner's command line: the options of a scan event and the switches that carry them,
// as stored in a scan event's CmdParams and handed by the engine to the scanner after its own
// switch. The engine splits the line into words as a shell does, so a quoted value is written
// with a backslash before each character that would otherwise end the quotes or vanish, and
// read back by the same rule: every value reaches the scanner as one word, as written.

// The options of one scan, at their built-in defaults.
struct CScanOptions {
    bool BootSectors = true;
    bool PartitionSectors = true;
    bool AllFiles = false;
    bool PackedFiles = false;
    bool Archives = false;
    bool Beep = true;
    bool Heuristics = false;
    bool Repair = false;
    bool Messages = false; // the scanner's alarm messages
    bool EventLog = false;
    std::string Destination; // of the scanner's network message
    std::string MessageText;
    bool Reporting = false;
    std::string ReportLocation;
    std::string ExtraSwitches; // appended as typed, last
    std::string Drives;        // one lower-case letter per drive, "cd"

    bool operator==(const CScanOptions&) const = default;
};

// The command line of `options`: a blank, "/D=<drives> " when there are drives, the report
// when `withReport` and a location is given, the option switches in the scanner's order,
// the message destination and text when given, the extra switches.
std::string FormatScanCommandLine(const CScanOptions& options, bool withReport);

// Reads a stored command line into `options`. Switches are recognised as whole items in any
// case (the drive switch only as written: "/D=" and one or more letters); the message destination
// and text are taken only when the alarm messages are on and otherwise keep their values; every
// item not recognised is kept, in order, in the extra switches, one blank between items and one
// trailing blank when the line had blanks after the last of them. A quoted switch with an
// empty value counts as unrecognised.
void ParseScanCommandLine(std::string_view text, CScanOptions& options);

// `value` between double quotes, with a backslash before each '"' and before each '\' that
// the shell's splitting would otherwise take as an escape.
std::string QuoteScanValue(std::string_view value);
