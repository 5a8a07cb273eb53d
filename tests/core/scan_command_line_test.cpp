#include "scan_command_line.h"

#include "process_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// The words the engine's splitting hands the scanner for `params`, after the program and
// its own switch.
Words ScannerWords(const std::string& params) {
    const auto words = SplitCommandLine("WNorrik32.exe /!LFS" + params);
    EXPECT_TRUE(words.has_value()) << params;
    if (!words || words->size() < 2)
        return {};
    return Words(words->begin() + 2, words->end());
}

CScanOptions Parsed(const std::string& line, CScanOptions options = {}) {
    ParseScanCommandLine(line, options);
    return options;
}

struct CBuildCase {
    const char* Name;
    CScanOptions Options;
    std::string Line;
    Words ScannerGets;
};

CScanOptions With(void (*change)(CScanOptions&)) {
    CScanOptions options;
    change(options);
    return options;
}

TEST(ScanCommandLine, BuildsTheSwitchesAndTheScannerReceivesThemAsWords) {
    const std::vector<CBuildCase> cases = {
        {"built-in defaults without drives", {}, " /BEEP /NOMSG ", {"/BEEP", "/NOMSG"}},
        {"drives, report, boot off, messages off, extra switch",
         With([](CScanOptions& o) {
             o.Drives = "cd";
             o.Reporting = true;
             o.ReportLocation = "c:\\logs\\scan.txt";
             o.BootSectors = false;
             o.ExtraSwitches = "/X";
         }),
         " /D=cd /REPORT=\"c:\\logs\\scan.txt\" /NOBOOT /BEEP /NOMSG /X",
         {"/D=cd", "/REPORT=c:\\logs\\scan.txt", "/NOBOOT", "/BEEP", "/NOMSG", "/X"}},
        {"every switch in the scanner's order",
         With([](CScanOptions& o) {
             o = {false, false, true,  true,   true,  true, true, true,
                  true,  true,  "ops", "done", false, "",   "",   "z"};
         }),
         " /D=z /NOBOOT /NOPART /DOALLFILES /PACK /UNZIP /BEEP /ANALYSE /REPAIR /EVLOG "
         "/TELL=\"ops\" /MSG=\"done\" ",
         {"/D=z", "/NOBOOT", "/NOPART", "/DOALLFILES", "/PACK", "/UNZIP", "/BEEP", "/ANALYSE",
          "/REPAIR", "/EVLOG", "/TELL=ops", "/MSG=done"}},
        {"a report path and a message with blanks stay one word each",
         With([](CScanOptions& o) {
             o.Reporting = true;
             o.ReportLocation = "/home/ann/scan reports/today.txt";
             o.Messages = true;
             o.MessageText = "scan of  the server done";
         }),
         " /REPORT=\"/home/ann/scan reports/today.txt\" /BEEP /MSG=\"scan of  the server done\" ",
         {"/REPORT=/home/ann/scan reports/today.txt", "/BEEP", "/MSG=scan of  the server done"}},
        {"quotes, backslashes and dollars in a value arrive as written",
         With([](CScanOptions& o) {
             o.Beep = false;
             o.Messages = true;
             o.MessageText = "say \"hi\" to $USER at C:\\";
         }),
         " /MSG=\"say \\\"hi\\\" to $USER at C:\\\\\" ",
         {"/MSG=say \"hi\" to $USER at C:\\"}},
        {"a report on a drive root",
         With([](CScanOptions& o) {
             o.Beep = false;
             o.Messages = true;
             o.Reporting = true;
             o.ReportLocation = "C:\\";
         }),
         " /REPORT=\"C:\\\\\" ",
         {"/REPORT=C:\\"}},
    };
    for (const CBuildCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string line = FormatScanCommandLine(c.Options, true);
        EXPECT_EQ(line, c.Line);
        EXPECT_EQ(ScannerWords(line), c.ScannerGets);
        // Read back and built again, the line is the same.
        const CScanOptions back = Parsed(line);
        EXPECT_EQ(FormatScanCommandLine(back, true), line);
        EXPECT_EQ(back.ReportLocation, c.Options.ReportLocation);
        EXPECT_EQ(back.MessageText, c.Options.Messages ? c.Options.MessageText : "");
    }
}

TEST(ScanCommandLine, ReportIsLeftOutWhenNotAskedForOrWithoutLocation) {
    CScanOptions options;
    options.Reporting = true;
    options.ReportLocation = "/tmp/r.txt";
    EXPECT_EQ(FormatScanCommandLine(options, false), " /BEEP /NOMSG ");
    options.ReportLocation.clear();
    EXPECT_EQ(FormatScanCommandLine(options, true), " /BEEP /NOMSG ");
}

TEST(ScanCommandLine, ReadsAStoredLineInAnyCaseAndKeepsWhatItDoesNotKnow) {
    const CScanOptions options = Parsed("/D=c /NOBOOT /pack X");
    EXPECT_EQ(options.Drives, "c");
    EXPECT_FALSE(options.BootSectors);
    EXPECT_TRUE(options.PackedFiles);
    EXPECT_TRUE(options.PartitionSectors);
    EXPECT_TRUE(options.Messages);
    EXPECT_FALSE(options.Beep);
    EXPECT_EQ(options.ExtraSwitches, "X");

    // The drive switch counts only as written; a lower-case one is an unknown switch.
    EXPECT_EQ(Parsed(" /d=cd /Beep").Drives, "");
    EXPECT_EQ(Parsed(" /d=cd /Beep").ExtraSwitches, "/d=cd ");
    EXPECT_EQ(Parsed(" /D=CD ").Drives, "cd");
    // Only a drive switch of letters counts; another one stays among the extra switches.
    EXPECT_EQ(Parsed("/D= /D=c1 /D=ef /D=gh").Drives, "ef");
    EXPECT_EQ(Parsed("/D= /D=c1 /D=ef /D=gh").ExtraSwitches, "/D= /D=c1 /D=gh");

    // Unknown items survive in order with single blanks; a switch inside another word or a
    // quoted value is not taken for the switch.
    const CScanOptions mixed = Parsed("  /ZAP   /BEEPER /REPORT=\"/a /NOBOOT b\"  /Q=\"x y\"   ");
    EXPECT_EQ(mixed.ExtraSwitches, "/ZAP /BEEPER /Q=\"x y\" ");
    EXPECT_TRUE(mixed.BootSectors);
    EXPECT_FALSE(mixed.Beep);
    EXPECT_EQ(mixed.ReportLocation, "/a /NOBOOT b");
    EXPECT_EQ(FormatScanCommandLine(mixed, true),
              " /REPORT=\"/a /NOBOOT b\" /ZAP /BEEPER /Q=\"x y\" ");

    // A quoted switch without a value is kept as it is, before or after a real one.
    const CScanOptions empty = Parsed("/TELL=\"\" /TELL=\"ops\" /REPORT=\"\" /BEEP");
    EXPECT_EQ(empty.Destination, "ops");
    EXPECT_FALSE(empty.Reporting);
    EXPECT_EQ(empty.ExtraSwitches, "/TELL=\"\" /REPORT=\"\" ");

    // A value left open ends with the text.
    EXPECT_EQ(Parsed("/REPORT=\"/tmp/open end").ReportLocation, "/tmp/open end");
}

TEST(ScanCommandLine, WithMessagesOffTheMessageSwitchesTravelInTheExtraSwitches) {
    CScanOptions options;
    options.Destination = "ops team";
    options.MessageText = "done";
    const std::string line = FormatScanCommandLine(options, true);
    EXPECT_EQ(line, " /BEEP /NOMSG /TELL=\"ops team\" /MSG=\"done\" ");
    CScanOptions fresh;
    ParseScanCommandLine(line, fresh);
    EXPECT_EQ(fresh.Destination, "");
    EXPECT_EQ(fresh.ExtraSwitches, "/TELL=\"ops team\" /MSG=\"done\" ");
    EXPECT_EQ(FormatScanCommandLine(fresh, true), line);

    // With messages on, a line without the switches leaves destination and text as they were.
    CScanOptions kept;
    kept.Destination = "admin";
    ParseScanCommandLine(" /BEEP ", kept);
    EXPECT_EQ(kept.Destination, "admin");
}

TEST(ScanCommandLine, TheLineOfTheEngineExampleIsReadAsADriveRootInTheExtraSwitches) {
    // A hand-written line of a drive root and a report switch without quotes: both are
    // items the page does not know and keeps as they are.
    const CScanOptions options = Parsed("C:\\ /REPORT=%HOST.TXT");
    EXPECT_EQ(options.ExtraSwitches, "C:\\ /REPORT=%HOST.TXT");
    EXPECT_FALSE(options.Reporting);
}

} // namespace
