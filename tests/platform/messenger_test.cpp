/*
 * Tests CMessenger. It reads login records from a utmpx-format file and finds the terminals of a
 * named user, or of every logged-in user when the name given is the computer name. It writes the
 * message with a header to each of those terminals. The fixture writes the records to a temporary
 * file, and the test terminals serve as recipients. Names match without regard to case. Control
 * characters in the text are replaced. A record's line must lead to a terminal device under the
 * device directory, reached without a link.
 */
#include "messenger.h"
#include "test_files.h"
#include "test_terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utmpx.h>

namespace fs = std::filesystem;

namespace {

using qx_test::CTestTerminal;

// strncpy pads each fixed field with zeros; a text as long as the field is left without a
// terminating zero.
utmpx Record(short type, const std::string& user, const std::string& line) {
    utmpx record{};
    record.ut_type = type;
    std::strncpy(record.ut_user, user.c_str(), sizeof record.ut_user);
    std::strncpy(record.ut_line, line.c_str(), sizeof record.ut_line);
    record.ut_pid = 1;
    return record;
}

class MessengerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Directory.empty()); }
    // The records are written back to back as raw structs, which is the layout a utmpx reader
    // reads.
    void WriteRecords(const std::vector<utmpx>& records) const {
        std::ofstream out(RecordFile, std::ios::binary);
        for (const auto& record : records)
            out.write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    // The third argument is the computer name; a message sent to that name goes to every user's
    // terminal.
    CMessenger Messenger(const std::string& devices = "/dev") const {
        return CMessenger(RecordFile.string(), devices, "qxbox7");
    }

    qx_test::CTempDirectory Work;
    // These are initialised in declaration order, after Work, so they take its path.
    fs::path Directory = Work.Path;
    fs::path RecordFile = Directory / "utmp";
};

} // namespace

TEST_F(MessengerTest, DeliversToEveryTerminalOfTheUserWithoutControlCharacters) {
    CTestTerminal first;
    CTestTerminal second;
    CTestTerminal strangers;
    ASSERT_FALSE(first.Path.empty());
    // Only USER_PROCESS records count, so the DEAD_PROCESS record on the strangers' line sends
    // nothing there. QXTester matches by name without regard to case.
    WriteRecords({
        Record(USER_PROCESS, "qxtester", first.Line()),
        Record(USER_PROCESS, "someone", strangers.Line()),
        Record(USER_PROCESS, "QXTester", second.Line()),
        Record(DEAD_PROCESS, "qxtester", strangers.Line()),
    });

    // The text holds an ESC sequence, BEL, a newline, a tab, the two-byte UTF-8 form of the C1
    // control CSI, and a UTF-8 é.
    ASSERT_TRUE(Messenger().Send("QXTESTER", "Scan \x1b[2Jdone\x07\nsee\tlog \xc2\x9b"
                                             "31m\xc3\xa9"));
    for (const CTestTerminal* terminal : {&first, &second}) {
        const std::string shown = terminal->Read(true);
        EXPECT_NE(shown.find("Message from qxbox7 at "), std::string::npos) << shown;
        // Each control character becomes '?', the two-byte C1 one included. The tab and the é pass
        // through, and each newline, the last included, becomes CR LF.
        EXPECT_NE(shown.find("Scan ?[2Jdone?\r\nsee\tlog ?31m\xc3\xa9\r\n"), std::string::npos)
            << shown;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos);
        EXPECT_EQ(shown.find("\xc2\x9b"), std::string::npos);
    }
    EXPECT_EQ(strangers.Read(false), "");
}

TEST_F(MessengerTest, ComputerNameReachesEveryTerminal) {
    CTestTerminal first;
    CTestTerminal second;
    WriteRecords({Record(USER_PROCESS, "ann", first.Line()),
                  Record(USER_PROCESS, "bob", second.Line()),
                  Record(LOGIN_PROCESS, "LOGIN", "tty9")});
    // The LOGIN_PROCESS record is skipped, and the terminals come back in record order.
    EXPECT_EQ(Messenger().TerminalsOf("QXBOX7"),
              (std::vector<std::string>{first.Line(), second.Line()}));
    ASSERT_TRUE(Messenger().Send("QxBox7", "to all"));
    EXPECT_NE(first.Read(true).find("to all"), std::string::npos);
    EXPECT_NE(second.Read(true).find("to all"), std::string::npos);
}

TEST_F(MessengerTest, FailsForUnknownRecipientsEmptyTextOrNoWritableTerminal) {
    CTestTerminal terminal;
    WriteRecords({Record(USER_PROCESS, "qxtester", terminal.Line()),
                  Record(USER_PROCESS, "gone", "pts/999999")});
    const struct {
        const char* recipient;
        const char* text;
    } cases[] = {
        {"nobody_here", "hello"},
        {"", "hello"},
        {"qxtester", ""},
        {"gone", "hello"},
    };
    // Each case fails: an unknown user, an empty name, empty text, and a user whose only line
    // names no device.
    for (const auto& c : cases)
        EXPECT_FALSE(Messenger().Send(c.recipient, c.text)) << c.recipient << "/" << c.text;
    EXPECT_EQ(terminal.Read(false), "");

    // No login records at all.
    fs::remove(RecordFile);
    // With the record file gone, there is nobody to find, so the send fails.
    EXPECT_FALSE(Messenger().Send("qxtester", "hello"));
}

// A login record is input: it must not steer the message into a file, another device, a
// path outside the device directory or through a symbolic link.
TEST_F(MessengerTest, WritesOnlyTerminalDevicesUnderTheDeviceDirectory) {
    CTestTerminal terminal;
    const fs::path devices = Directory / "dev";
    fs::create_directories(devices / "pts");
    std::ofstream(devices / "tty5") << "keep";
    std::ofstream(Directory / "outside") << "keep";
    fs::create_symlink(terminal.Path, devices / "tty6");
    fs::create_symlink("/dev/null", devices / "console");
    // Each record names a path that must be refused, so no terminal is left and the send fails as
    // a whole.
    WriteRecords({
        Record(USER_PROCESS, "mallory", "tty5"),        // a regular file
        Record(USER_PROCESS, "mallory", "../outside"),  // outside the device directory
        Record(USER_PROCESS, "mallory", "/etc/passwd"), // an absolute path
        Record(USER_PROCESS, "mallory", "tty6"),        // a link to a real terminal
        Record(USER_PROCESS, "mallory", "console"),     // a link to another device
        Record(USER_PROCESS, "mallory", "pts/../../outside"),
        Record(USER_PROCESS, "mallory", "null"), // not a terminal name
    });
    EXPECT_FALSE(Messenger(devices.string()).Send("mallory", "overwrite"));
    // tty6 is a link to this terminal, so an empty read shows that the link was not followed.
    EXPECT_EQ(terminal.Read(false), "");
    std::ifstream regular(devices / "tty5");
    std::string content;
    regular >> content;
    EXPECT_EQ(content, "keep");
    std::ifstream outside(Directory / "outside");
    outside >> content;
    EXPECT_EQ(content, "keep");
}
