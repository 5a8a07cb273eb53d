/*
 * Checks how scheduled events become actions: macro replacement in parameters, building a command
 * line for each event type, mapping window types to show commands, starting programs through a
 * recorder script, and delivering messages to login terminals. Each CEventActions gets its logger
 * from a CResultRecorder, so a test can compare the ordered pairs of event name and result handed
 * to the run log. Program tests wait for started children after each run and again in TearDown, so
 * the recorder's file is complete before it is read. Message tests reset the shared net messenger
 * before and after, because its set-up lasts from one send to the next.
 */
#include "event_actions.h"

#include "clock.h"
#include "dispatch_fixtures.h"
#include "net_message.h"
#include "process_start.h"
#include "system_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace qx_test;

namespace {

// Goes through unsigned char so bytes above 127 never reach toupper as negative values; it builds
// the host name in the uppercase form the macro expansion produces.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// A minimal event named "probe" with a normal window that logs every result; each test overrides
// only the fields it is about.
CScheduleEvent ProgramEvent(EventType type, std::string cmdLine, std::string cmdParams) {
    CScheduleEvent event;
    event.Name = "probe";
    event.EventType = type;
    event.CmdLine = std::move(cmdLine);
    event.CmdParams = std::move(cmdParams);
    event.WindowType = WindowType::Normal;
    event.LogAction = LogAction::Always;
    return event;
}

// The results handed to the run log, in order.
struct CResultRecorder {
    // Appended by the logger in call order, one entry per logged result.
    std::vector<std::pair<std::string, bool>> Results;
    CEventActions::ResultLogger Logger() {
        // The lambda captures this, so the recorder must outlive any CEventActions given this
        // logger.
        return [this](const CScheduleEvent& event, bool result) {
            Results.emplace_back(event.Name, result);
        };
    }
};

} // namespace

// As the cases show, the macro is matched without regard to case, its value goes in uppercased,
// only the first occurrence is replaced, the rest of the text keeps its case, and a partial macro
// such as %HOS or an empty string is left as it was.
TEST(ReplaceMacro, ReplacesTheFirstOccurrenceWithoutRegardToCase) {
    const struct {
        const char* parameters;
        const char* macro;
        const char* value;
        const char* result;
    } cases[] = {
        {"/REPORT=%HOST.TXT", "%HOST", "pc7", "/REPORT=PC7.TXT"},
        {"/r=%host.txt", "%HOST", "pc7", "/r=PC7.txt"},
        {"a %UCT b %UCT", "%uct", "0000abcd", "a 0000ABCD b %UCT"},
        {"no macro here", "%HOST", "pc7", "no macro here"},
        {"%HOS", "%HOST", "pc7", "%HOS"},
        {"", "%HOST", "pc7", ""},
        {"keep Case %Host tail", "%HOST", "Mixed", "keep Case MIXED tail"},
    };
    for (const auto& c : cases) {
        std::string parameters = c.parameters;
        ReplaceMacro(parameters, c.macro, c.value);
        EXPECT_EQ(parameters, c.result) << c.parameters;
    }
}

// In these cases Norrik events ignore CmdLine and start WNorrik32.exe with /!LFS, while other
// types join CmdLine and the expanded parameters with one space even when both are empty; each
// macro is replaced once, so a second %UCT stays.
TEST(EventCommandLine, BuildsProgramPartAndParametersWithMacros) {
    // Held for the whole test, so %UCT expands to this clock value as eight uppercase hex digits,
    // 32A1B2C3.
    CFixedClock clock(0x32A1B2C3);
    const std::string host = Upper(ComputerName());
    const struct {
        CScheduleEvent event;
        std::string commandLine;
    } cases[] = {
        {ProgramEvent(EventType::Norrik, "ignored.exe", "C:\\ /REPORT=%HOST.TXT"),
         "WNorrik32.exe /!LFS C:\\ /REPORT=" + host + ".TXT"},
        {ProgramEvent(EventType::Spawn, "backup", "--at %uct"), "backup --at 32A1B2C3"},
        {ProgramEvent(EventType::Calpex, "calpex.exe", "%UCT %UCT"), "calpex.exe 32A1B2C3 %UCT"},
        {ProgramEvent(EventType::Spawn, "run", "%uct@%host"), "run 32A1B2C3@" + host},
        {ProgramEvent(EventType::Spawn, "run", ""), "run "},
        {ProgramEvent(EventType::Spawn, "", ""), " "},
        {ProgramEvent(EventType::Norrik, "", ""), "WNorrik32.exe /!LFS "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventCommandLine(c.event), c.commandLine) << c.event.CmdParams;
}

// An unknown value, including the out-of-range cast to 99, gets the same show command as Normal
// and None.
TEST(ShowCommandOf, MapsWindowTypes) {
    const struct {
        WindowType type;
        int show;
    } cases[] = {
        {WindowType::Normal, 1}, {WindowType::Min, 2},  {WindowType::Max, 3},
        {WindowType::Hidden, 0}, {WindowType::None, 1}, {static_cast<WindowType>(99), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShowCommandOf(c.type), c.show) << static_cast<int>(c.type);
}

class EventActionsTest : public ::testing::Test {
protected:
    // The recorder script is written a second time under the Norrik program name, so spawn and
    // Norrik events both append their arguments, show command and directory to Record.
    void SetUp() override {
        Record = Work.Path / "record.txt";
        WriteRecorderScript(Work.Path / "recorder", Record);
        WriteRecorderScript(Work.Path / "WNorrik32.exe", Record);
        fs::create_directory(Work.Path / "elsewhere");
    }
    // Waits for any child a test started, so none is still writing when the temporary directory
    // goes.
    void TearDown() override { WaitForStartedChildren(); }

    CTempDirectory Work;
    fs::path Record;
    CResultRecorder Results;
};

// Program names are resolved in the engine directory given to CEventActions; the event with a
// StartDirectory runs there, and the one without runs in the test's current directory, as the
// second recorded line shows.
TEST_F(EventActionsTest, StartsProgramsFromTheEnginesDirectoryWithShowCommandAndDirectory) {
    CEventActions actions(Results.Logger(), Work.Path.string());
    auto hidden = ProgramEvent(EventType::Spawn, "recorder", "'two words' x");
    hidden.WindowType = WindowType::Hidden;
    hidden.StartDirectory = (Work.Path / "elsewhere").string();
    auto scan = ProgramEvent(EventType::Norrik, "", "/scan");
    scan.Name = "scan";

    ASSERT_TRUE(actions.RunEvent(hidden));
    // Waiting between the two runs keeps their lines in Record in this order.
    WaitForStartedChildren();
    ASSERT_TRUE(actions.RunEvent(scan));
    WaitForStartedChildren();

    EXPECT_EQ(ReadText(Record), "two words x show=0 dir=" + (Work.Path / "elsewhere").string() +
                                    "\n/!LFS /scan show=1 dir=" + fs::current_path().string() +
                                    "\n");
    EXPECT_EQ(Results.Results,
              (std::vector<std::pair<std::string, bool>>{{"probe", true}, {"scan", true}}));
}

// A missing program and a missing start directory fail the same way: a line to the console stream
// given as third argument, naming the command in angle brackets with errno 2 and its text, and a
// false result logged under the event's name.
TEST_F(EventActionsTest, AProgramThatCannotStartPrintsTheErrorLineAndIsLoggedAsFailed) {
    std::FILE* console = std::tmpfile();
    ASSERT_NE(console, nullptr);
    CEventActions actions(Results.Logger(), Work.Path.string(), console);
    auto missing = ProgramEvent(EventType::Spawn, "no_such_program_qx", "arg");
    auto badDirectory = ProgramEvent(EventType::Spawn, "recorder", "");
    badDirectory.Name = "baddir";
    badDirectory.StartDirectory = (Work.Path / "missing_dir").string();

    EXPECT_FALSE(actions.StartEventProgram(missing));
    EXPECT_FALSE(actions.StartEventProgram(badDirectory));

    // The writes left the position at the end of the temporary file, so it is rewound before
    // reading.
    std::rewind(console);
    char buffer[512] = {};
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, console);
    std::fclose(console);
    EXPECT_EQ(std::string(buffer, got),
              "<no_such_program_qx arg> - Error = 2 (No such file or directory)\n"
              "<recorder > - Error = 2 (No such file or directory)\n");
    EXPECT_EQ(Results.Results,
              (std::vector<std::pair<std::string, bool>>{{"probe", false}, {"baddir", false}}));
    EXPECT_FALSE(fs::exists(Record));
}

// With neither program nor parameters the event returns false before anything is printed or
// logged, unlike the failed starts above, which are logged.
TEST_F(EventActionsTest, AnEventWithNeitherProgramNorParametersDoesNothing) {
    std::FILE* console = std::tmpfile();
    CEventActions actions(Results.Logger(), Work.Path.string(), console);
    EXPECT_FALSE(actions.RunEvent(ProgramEvent(EventType::Spawn, "", "")));
    // A position of 0 shows nothing was written to the console.
    EXPECT_EQ(std::ftell(console), 0);
    std::fclose(console);
    EXPECT_TRUE(Results.Results.empty());
}

TEST_F(EventActionsTest, MessagesGoToTheTerminalsOfTheRecipient) {
    CTestTerminal terminal;
    ASSERT_FALSE(terminal.Path.empty());
    const fs::path records = Work.Path / "utmp";
    WriteLoginRecord(records, "qxoperator", terminal.Line());
    CEnvironmentGuard recordFile("QX_UTMP_FILE", records.string());
    // Reset so the messenger sets up again from the login record written above.
    ResetNetMessenger();
    CEventActions actions(Results.Logger(), Work.Path.string());

    auto message = [](std::string name, std::string recipient, std::string text) {
        CScheduleEvent event = ProgramEvent(EventType::Message, "", std::move(text));
        event.Name = std::move(name);
        event.UserToNotify = std::move(recipient);
        return event;
    };
    // "screen" in any case means this computer, whose name reaches every terminal.
    EXPECT_TRUE(actions.RunEvent(message("screen", "screen", "Scan finished")));
    EXPECT_NE(terminal.Read(true).find("Scan finished"), std::string::npos);
    EXPECT_TRUE(actions.RunEvent(message("user", "QXOPERATOR", "Backup done")));
    EXPECT_NE(terminal.Read(true).find("Backup done"), std::string::npos);

    // Empty text, no recipient and a recipient without a login record each fail, and each failure
    // is still handed to the logger.
    EXPECT_FALSE(actions.RunEvent(message("empty text", "qxoperator", "")));
    EXPECT_FALSE(actions.RunEvent(message("no recipient", "", "text")));
    EXPECT_FALSE(actions.RunEvent(message("unknown", "nobody_known", "text")));
    EXPECT_EQ(terminal.Read(false), "");
    EXPECT_EQ(Results.Results, (std::vector<std::pair<std::string, bool>>{{"screen", true},
                                                                          {"user", true},
                                                                          {"empty text", false},
                                                                          {"no recipient", false},
                                                                          {"unknown", false}}));
    // Reset again so this test's set-up does not carry into later tests.
    ResetNetMessenger();
}

// The first send fails because set-up finds no login records; that failed set-up is not kept, so
// once a record exists the next send sets up again and succeeds, and the first message is never
// delivered later.
TEST(SendNetMessage, SetsUpOnFirstUseAndTriesAgainAfterAFailedSetUp) {
    CTempDirectory work;
    CTestTerminal terminal;
    const fs::path records = work.Path / "utmp";
    CEnvironmentGuard recordFile("QX_UTMP_FILE", records.string());
    ResetNetMessenger();
    // No login records yet: the set-up fails, and so does the send.
    EXPECT_FALSE(SendNetMessage("qxoperator", "first"));
    WriteLoginRecord(records, "qxoperator", terminal.Line());
    EXPECT_TRUE(SendNetMessage("qxoperator", "second"));
    const std::string shown = terminal.Read(true);
    EXPECT_EQ(shown.find("first"), std::string::npos);
    EXPECT_NE(shown.find("second"), std::string::npos);
    ResetNetMessenger();
}
