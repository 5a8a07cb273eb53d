/*
 * Tests the settings library's C functions, which store sections, keys, numbered lists and the
 * save option as keys and values in the current user's hive under XDG_CONFIG_HOME. Each test
 * points that variable at a fresh temporary directory, so it starts with no settings. RunProbe
 * launches the probe program, a separate process loading the same library, to show that settings
 * persist across processes. CRegistryStore opens the same hive directly to delete keys as the
 * uninstaller does. Further tests cover the platform code, file and directory checks, the
 * integrity check on object files and the version stamp read.
 */
#include "qx_sch32.h"
#include "registry_store.h"

#include "environment_guard.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so the probe inherits this process's XDG_CONFIG_HOME and reads the same
// hive.
extern char** environ;

namespace {

// WindowDefaults is a sub-key of the main key, so the main key cannot be deleted while it exists.
const char* const kMainKey = "Software\\Velmont\\Quorvex Scheduler";
const char* const kWindowKey = "Software\\Velmont\\Quorvex Scheduler\\WindowDefaults";

// A private configuration home (where the user's hive lives) for the life of each test.
class SettingsLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty Root would point the configuration home at "/config".
        ASSERT_FALSE(Root.empty());
        // XDG_CONFIG_HOME is kept so the guard restores it when the test ends, after UseHome has
        // changed it.
        Environment.Keep("XDG_CONFIG_HOME");
        // Removing the override lets the platform test see the default code.
        Environment.Unset("QX_WINDOWS_PLATFORM");
        UseHome(Root + "/config");
    }
    static void UseHome(const std::string& home) { setenv("XDG_CONFIG_HOME", home.c_str(), 1); }

    // Returns the buffer's text up to its first NUL, so a missing key gives "".
    static std::string ReadString(const char* section, const char* key) {
        char buffer[QXSCH32_BUFFER_SIZE];
        Scheduler_ReadINIString(section, key, buffer);
        return buffer;
    }
    // Reads from index 1 up to the first index that fails, so the result is all entries only if
    // the list has no gaps.
    static std::vector<std::string> Messages() {
        std::vector<std::string> items;
        char buffer[QXSCH32_BUFFER_SIZE];
        for (int i = 1; Scheduler_ReadINIMessageListBox(i, buffer); ++i)
            items.push_back(buffer);
        return items;
    }
    static std::vector<std::string> Receivers() {
        std::vector<std::string> items;
        char buffer[QXSCH32_BUFFER_SIZE];
        for (int i = 1; Scheduler_ReadINIReceiverListBox(i, buffer); ++i)
            items.push_back(buffer);
        return items;
    }
    static std::vector<std::string> Programs(const char* separator) {
        std::vector<std::string> items;
        char buffer[QXSCH32_BUFFER_SIZE];
        for (int i = 1; Scheduler_ReadINIProgramListBox(i, separator, buffer); ++i)
            items.push_back(buffer);
        return items;
    }

    // Runs the probe (a fresh process loading the library) and returns its output.
    static std::string RunProbe(const std::vector<std::string>& arguments, int& status) {
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the pipe's write end becomes standard output.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The child does not need the read end.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        std::string program = QX_SCH32_PROBE;
        argv.push_back(program.data());
        // posix_spawn takes non-const char*, so the arguments are copied to get writable buffers.
        std::vector<std::string> copies = arguments;
        for (auto& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must close its write end before reading. Otherwise read never returns 0 and
        // the loop waits forever.
        close(out[1]);
        std::string text;
        char chunk[4096];
        ssize_t got = 0;
        while ((got = read(out[0], chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<std::size_t>(got));
        close(out[0]);
        // status stays -1 if the spawn failed or the child did not exit normally. After a failed
        // spawn no one holds the write end, so the read loop ends at once.
        status = -1;
        if (spawned == 0) {
            int raw = 0;
            waitpid(child, &raw, 0);
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        return text;
    }

    qx_test::CTempDirectory Directory;
    std::string Root = Directory.Path.string();
    qx_test::CEnvironmentGuard Environment;
};

// Words are matched without regard to case, surrounding spaces are ignored and leading digits are
// taken ("12abc" gives 12). Text with no number gives 0. Results wrap to 16 bits, so "-2" gives
// 65534 and "70000" gives 70000 - 65536 = 4464.
TEST_F(SettingsLibraryTest, ReadINIValReadsBooleanWordsNumbersAndMissingKeys) {
    const struct {
        const char* Stored;
        unsigned Expected;
    } texts[] = {
        {"TRUE", 1},   {"True", 1},     {"true", 1},   {"FALSE", 0},  {"False", 0},
        {"false", 0},  {" 42 ", 42},    {"12abc", 12}, {"abc", 0},    {"", 0},
        {"-2", 65534}, {"70000", 4464}, {"+7", 7},     {" True ", 1},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.Stored);
        // Each case overwrites the same key, so each read sees only that case's text.
        ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Beep", t.Stored), 0);
        EXPECT_EQ(Scheduler_ReadINIVal("ScanDefaults", "Beep"), t.Expected);
    }
    const struct {
        int Stored;
        unsigned Expected;
    } numbers[] = {{0, 0}, {5, 5}, {65535, 65535}, {65536, 0}, {-2, 65534}, {65537 + 9, 10}};
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.Stored);
        ASSERT_NE(Scheduler_WriteINIVal("SchedulerDefaults", "DefTimeUnit", n.Stored), 0);
        EXPECT_EQ(Scheduler_ReadINIVal("SchedulerDefaults", "DefTimeUnit"), n.Expected);
    }
    // A missing key, a missing section and a null section all give QXSCH32_VALUE_MISSING rather
    // than 0, so absence can be told apart from a stored zero.
    EXPECT_EQ(Scheduler_ReadINIVal("SchedulerDefaults", "Missing"), QXSCH32_VALUE_MISSING);
    EXPECT_EQ(Scheduler_ReadINIVal("NoSection", "Beep"), QXSCH32_VALUE_MISSING);
    EXPECT_EQ(Scheduler_ReadINIVal(nullptr, "Beep"), QXSCH32_VALUE_MISSING);
}

TEST_F(SettingsLibraryTest, ReadINIStringFillsTheBufferSafely) {
    const std::string lineBreak = "first\n[WindowDefaults]\nFaceX=evil";
    ASSERT_NE(Scheduler_WriteINIString("WindowDefaults", "Face", lineBreak.c_str()), 0);
    // The embedded line break is stored as part of the value and read back whole.
    EXPECT_EQ(ReadString("WindowDefaults", "Face"), lineBreak);
    EXPECT_EQ(ReadString("WindowDefaults", "FaceX"), "") << "no key forged by a line break";

    ASSERT_NE(Scheduler_WriteINIVal("WindowDefaults", "FontSize", -5), 0);
    // Section and key names match without regard to case, and a value written as a number reads as
    // its decimal text.
    EXPECT_EQ(ReadString("windowdefaults", "fontsize"), "-5") << "a number reads as text";

    // A value longer than the buffer is cut; nothing is written past the 260th byte.
    const std::string longText(400, 'x');
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Command Line", longText.c_str()), 0);
    // The eight extra bytes filled with '#' show whether the read writes past QXSCH32_BUFFER_SIZE.
    char buffer[QXSCH32_BUFFER_SIZE + 8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_NE(Scheduler_ReadINIString("ScanDefaults", "Command Line", buffer), 0);
    // The read still succeeds and keeps QXSCH32_BUFFER_SIZE - 1 characters plus the terminating
    // NUL.
    EXPECT_EQ(std::strlen(buffer), static_cast<std::size_t>(QXSCH32_BUFFER_SIZE - 1));
    for (std::size_t i = QXSCH32_BUFFER_SIZE; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], '#');

    std::memset(buffer, '#', sizeof buffer);
    // A missing key returns 0 but still writes an empty string into the buffer.
    EXPECT_EQ(Scheduler_ReadINIString("ScanDefaults", "Missing", buffer), 0);
    EXPECT_EQ(buffer[0], '\0') << "a missing key reads as the empty text";
}

// The store and each section are reported present only once a key has been written in them. Before
// that, a fresh home has none.
TEST_F(SettingsLibraryTest, SectionsAndTheStoreAppearWithTheirFirstKey) {
    EXPECT_EQ(Scheduler_INIPresent(), 0);
    const char* sections[] = {"WindowDefaults", "SchedulerDefaults", "ScanDefaults"};
    for (const char* section : sections)
        EXPECT_EQ(Scheduler_SectionPresent(section), 0) << section;

    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "ZIP", "True"), 0);
    EXPECT_NE(Scheduler_INIPresent(), 0);
    EXPECT_NE(Scheduler_SectionPresent("ScanDefaults"), 0);
    EXPECT_NE(Scheduler_SectionPresent("scandefaults"), 0);
    // Section names must match whole, so "Scan" does not count as "ScanDefaults".
    EXPECT_EQ(Scheduler_SectionPresent("Scan"), 0) << "a prefix is not the section";
    EXPECT_EQ(Scheduler_SectionPresent("SchedulerDefaults"), 0);
    EXPECT_EQ(Scheduler_SectionPresent("WindowDefaults"), 0);

    ASSERT_NE(Scheduler_WriteINIString("WindowDefaults", "Maximized", "FALSE"), 0);
    EXPECT_NE(Scheduler_SectionPresent("WindowDefaults"), 0);
    // The save option lives in SchedulerDefaults, so writing it makes that section present.
    ASSERT_NE(Scheduler_WriteSaveOption(1), 0);
    EXPECT_NE(Scheduler_SectionPresent("SchedulerDefaults"), 0);

    // Names that cannot address a setting are refused, not stored elsewhere.
    EXPECT_EQ(Scheduler_WriteINIString("Scan\\Defaults", "ZIP", "x"), 0);
    EXPECT_EQ(Scheduler_WriteINIString("ScanDefaults", "", "x"), 0);
    EXPECT_EQ(Scheduler_WriteINIString("", "ZIP", "x"), 0);
    EXPECT_EQ(Scheduler_WriteINIString("ScanDefaults", "ZIP", nullptr), 0);
    EXPECT_EQ(Scheduler_SectionPresent("Scan\\Defaults"), 0);
}

// Writes of values outside 0 to 2 still succeed, but those values read back as 2.
TEST_F(SettingsLibraryTest, SaveOptionRoundTripsAndIsTheOptionsPageKey) {
    EXPECT_EQ(Scheduler_ReadSaveOption(), 2) << "never set: ask each time";
    const struct {
        int Written;
        int Read;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written);
        ASSERT_NE(Scheduler_WriteSaveOption(c.Written), 0);
        EXPECT_EQ(Scheduler_ReadSaveOption(), c.Read);
    }
    // The options page writes the same setting as SchedulerDefaults/SaveOption.
    ASSERT_NE(Scheduler_WriteINIVal("SchedulerDefaults", "SaveOption", 1), 0);
    EXPECT_EQ(Scheduler_ReadSaveOption(), 1);
    ASSERT_NE(Scheduler_WriteSaveOption(0), 0);
    EXPECT_EQ(Scheduler_ReadINIVal("SchedulerDefaults", "SaveOption"), 0u);
}

TEST_F(SettingsLibraryTest, ListsAreOneBasedAppendPastTheEndAndWipe) {
    char buffer[QXSCH32_BUFFER_SIZE];
    EXPECT_EQ(Scheduler_ReadINIMessageListBox(1, buffer), 0);
    for (int i = 1; i <= 3; ++i)
        ASSERT_NE(Scheduler_WriteINIMessageListBox(i, ("message " + std::to_string(i)).c_str()), 0);
    // Entries start at index 1; 0 and negative indexes read nothing.
    EXPECT_EQ(Scheduler_ReadINIMessageListBox(0, buffer), 0) << "index 0 is no entry";
    EXPECT_EQ(Scheduler_ReadINIMessageListBox(-1, buffer), 0);
    // Writing at an existing index replaces that entry.
    ASSERT_NE(Scheduler_WriteINIMessageListBox(2, "second\nline"), 0);
    // Index 10 is past the end of three entries, so the text becomes the fourth entry and leaves
    // no gap.
    ASSERT_NE(Scheduler_WriteINIMessageListBox(10, "appended"), 0);
    EXPECT_EQ(Scheduler_WriteINIMessageListBox(0, "refused"), 0);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"message 1", "second\nline", "message 3", "appended"}));

    // The editor's receiver write: n + 1 where n counts a fixed first item too.
    ASSERT_NE(Scheduler_WriteINIReceiverListBox(1, "alice"), 0);
    ASSERT_NE(Scheduler_WriteINIReceiverListBox(3, "bob"), 0);
    EXPECT_EQ(Receivers(), (std::vector<std::string>{"alice", "bob"}));

    const char* tabs = "\t\t\t";
    ASSERT_NE(Scheduler_WriteINIProgramListBox(1, "Editor", "/usr/bin/vi notes", "/tmp"), 0);
    ASSERT_NE(Scheduler_WriteINIProgramListBox(2, "List", "ls -l", ""), 0);
    // The three fields are joined with the separator as given. An empty directory leaves a
    // trailing separator, as in "List\nls -l\n".
    EXPECT_EQ(Programs("\n"),
              (std::vector<std::string>{"Editor\n/usr/bin/vi notes\n/tmp", "List\nls -l\n"}));
    EXPECT_EQ(Programs(tabs), (std::vector<std::string>{"Editor\t\t\t/usr/bin/vi notes\t\t\t/tmp",
                                                        "List\t\t\tls -l\t\t\t"}));
    // A null separator or a null command is refused.
    EXPECT_EQ(Scheduler_ReadINIProgramListBox(1, nullptr, buffer), 0);
    EXPECT_EQ(Scheduler_WriteINIProgramListBox(3, "x", nullptr, ""), 0);

    // Each wipe empties its own list only; the spawn page then writes the lists anew.
    ASSERT_NE(Scheduler_WipeINIProgramListBox(), 0);
    EXPECT_TRUE(Programs("\n").empty());
    EXPECT_EQ(Messages().size(), 4u);
    ASSERT_NE(Scheduler_WipeINIMessageListBox(), 0);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Receivers().size(), 2u);
    ASSERT_NE(Scheduler_WriteINIMessageListBox(1, "fresh"), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"fresh"});
    ASSERT_NE(Scheduler_WipeINIMessageListBox(), 0);
    ASSERT_NE(Scheduler_WipeINIMessageListBox(), 0) << "wiping an empty list succeeds";
}

// Settings written here must be read by the probe, and the probe's writes must be read back here.
TEST_F(SettingsLibraryTest, SettingsSurviveIntoAFreshProcessAndBack) {
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "Heuristics", "True"), 0);
    ASSERT_NE(Scheduler_WriteINIString("SchedulerDefaults", "SkipWeekends", "false"), 0);
    ASSERT_NE(Scheduler_WriteINIString("WindowDefaults", "ColumnWidths", "90,150,100,150,100,300"),
              0);
    ASSERT_NE(Scheduler_WriteSaveOption(1), 0);
    ASSERT_NE(Scheduler_WriteINIMessageListBox(1, "backup done"), 0);
    ASSERT_NE(Scheduler_WriteINIProgramListBox(1, "Report", "report.sh", "/var/tmp"), 0);

    int status = -1;
    std::string out = RunProbe({"val", "ScanDefaults", "Heuristics", "val", "SchedulerDefaults",
                                "SkipWeekends", "get", "WindowDefaults", "ColumnWidths",
                                "saveoption", "messages", "programs", "|"},
                               status);
    EXPECT_EQ(status, 0);
    // The probe prints its results in argument order. "True" reads as 1, "false" as 0, and each
    // program's fields are joined with "|".
    EXPECT_EQ(out, "1\n0\n90,150,100,150,100,300\n1\nbackup done\nReport|report.sh|/var/tmp\n");

    out = RunProbe({"set", "WindowDefaults", "Toolbar", "TRUE", "setval", "SchedulerDefaults",
                    "DefTimeUnit", "3"},
                   status);
    EXPECT_EQ(status, 0);
    // These reads see the values the probe process wrote.
    EXPECT_EQ(Scheduler_ReadINIVal("WindowDefaults", "Toolbar"), 1u);
    EXPECT_EQ(Scheduler_ReadINIVal("SchedulerDefaults", "DefTimeUnit"), 3u);
}

TEST_F(SettingsLibraryTest, EachUserHasSettingsOfTheirOwn) {
    ASSERT_NE(Scheduler_WriteINIString("WindowDefaults", "Face", "Arial"), 0);
    // A different configuration home has a separate hive with no settings in it.
    UseHome(Root + "/other-user");
    EXPECT_EQ(Scheduler_INIPresent(), 0);
    ASSERT_NE(Scheduler_WriteINIString("WindowDefaults", "Face", "Courier"), 0);
    UseHome(Root + "/config");
    // Back in the first home, the earlier value is unchanged by the other home's write.
    EXPECT_EQ(ReadString("WindowDefaults", "Face"), "Arial");
}

TEST_F(SettingsLibraryTest, AnUnwritableStoreReportsFailureAndKeepsNothing) {
    // The configuration home is a file: no hive can be made beneath it.
    std::string blocked = Root + "/blocked";
    // Because this path is a regular file, nothing can be created beneath it.
    std::ofstream(blocked) << "not a directory";
    UseHome(blocked);
    EXPECT_EQ(Scheduler_WriteINIString("WindowDefaults", "Face", "Arial"), 0);
    EXPECT_EQ(Scheduler_WriteINIVal("ScanDefaults", "Beep", 1), 0);
    EXPECT_EQ(Scheduler_WriteSaveOption(0), 0);
    EXPECT_EQ(Scheduler_WriteINIMessageListBox(1, "x"), 0);
    // After the failed writes nothing is present, and the save option reads as its default 2.
    EXPECT_EQ(Scheduler_INIPresent(), 0);
    EXPECT_EQ(Scheduler_ReadSaveOption(), 2);
}

// The uninstaller deletes the WindowDefaults sub-key, then the scheduler's key, each with one
// delete that fails while sub-keys remain. That must take every setting with it.
TEST_F(SettingsLibraryTest, TheUninstallersTwoDeletionsLeaveNothingBehind) {
    ASSERT_NE(Scheduler_WriteINIString("WindowDefaults", "WindowPosition", "1,2,3,4"), 0);
    ASSERT_NE(Scheduler_WriteINIVal("WindowDefaults", "FontSize", 10), 0);
    ASSERT_NE(Scheduler_WriteINIString("SchedulerDefaults", "SkipWeekends", "true"), 0);
    ASSERT_NE(Scheduler_WriteINIString("ScanDefaults", "SelectedDrives", "cd"), 0);
    ASSERT_NE(Scheduler_WriteSaveOption(0), 0);
    ASSERT_NE(Scheduler_WriteINIMessageListBox(1, "m"), 0);
    ASSERT_NE(Scheduler_WriteINIReceiverListBox(1, "r"), 0);
    ASSERT_NE(Scheduler_WriteINIProgramListBox(1, "p", "c", "d"), 0);

    // The same current-user hive the library writes to, opened directly.
    CRegistryStore user(RegistryHive::CurrentUser);
    // In the wrong order the scheduler's key stays, settings and all.
    EXPECT_EQ(user.DeleteKey(kMainKey), RegistryError::HasSubKeys);
    // The failed delete removed nothing, so the save option written as 0 still reads as 0.
    EXPECT_EQ(Scheduler_ReadSaveOption(), 0);

    EXPECT_EQ(user.DeleteKey(kWindowKey), RegistryError::Success); // order 13
    EXPECT_EQ(user.DeleteKey(kMainKey), RegistryError::Success);   // order 14

    EXPECT_EQ(Scheduler_INIPresent(), 0);
    for (const char* section : {"WindowDefaults", "SchedulerDefaults", "ScanDefaults"})
        EXPECT_EQ(Scheduler_SectionPresent(section), 0) << section;
    EXPECT_EQ(Scheduler_ReadSaveOption(), 2);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(Receivers().empty());
    EXPECT_TRUE(Programs("\n").empty());
    // The parent key still exists but has no sub-keys, and neither it nor "Software" has any
    // values left.
    std::vector<std::string> keys;
    ASSERT_EQ(user.EnumerateKeys("Software\\Velmont", keys), RegistryError::Success);
    EXPECT_TRUE(keys.empty());
    std::vector<std::pair<std::string, CRegistryValue>> values;
    ASSERT_EQ(user.EnumerateValues("Software\\Velmont", values), RegistryError::Success);
    EXPECT_TRUE(values.empty());
    ASSERT_EQ(user.EnumerateValues("Software", values), RegistryError::Success);
    EXPECT_TRUE(values.empty());
}

// With the variable unset, the default code is returned. Among the overrides tried, "0", "2" and
// "3" are taken as given, and "5", "22", "" and "x" give 4.
TEST_F(SettingsLibraryTest, PlatformCodeIsFourUnlessOverridden) {
    EXPECT_EQ(GetWindowsPlatform(), QXSCH32_PLATFORM_SERVER);
    const struct {
        const char* Forced;
        int Code;
    } cases[] = {{"2", 2}, {"3", 3}, {"0", 0}, {"5", 4}, {"22", 4}, {"", 4}, {"x", 4}};
    for (const auto& c : cases) {
        setenv("QX_WINDOWS_PLATFORM", c.Forced, 1);
        EXPECT_EQ(GetWindowsPlatform(), c.Code) << c.Forced;
    }
}

TEST_F(SettingsLibraryTest, FileAndDirectoryTests) {
    std::string file = Root + "/file.txt";
    std::ofstream(file) << "x";
    const struct {
        const char* Path;
        int File;
        int Directory;
    } cases[] = {
        {file.c_str(), 1, 0}, {Root.c_str(), 0, 1}, {"/nonexistent/qx", 0, 0},
        {"", 0, 0},           {nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path ? c.Path : "(null)");
        EXPECT_EQ(Scheduler_DoesFileExist(c.Path), c.File);
        // The directory check is compared as true or false only, so any nonzero result counts as
        // found.
        EXPECT_EQ(Scheduler_DoesDirExist(c.Path) != 0, c.Directory != 0);
    }
}

// Copies `source` to `target` with `change` applied to its bytes.
template <typename F>
void CopyChanged(const std::string& source, const std::string& target, F change) {
    std::ifstream in(source, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole file is read before it is changed, so truncation and byte flips work on a full
    // copy. The target is overwritten on each call.
    change(bytes);
    std::ofstream(target, std::ios::binary) << bytes;
}

// Each case writes a changed copy of the library to the same path. Only the unchanged copy passes.
// size is the library's length from stat, so "cut in half" keeps size / 2 bytes and "last byte
// missing" keeps size - 1.
TEST_F(SettingsLibraryTest, IntegrityCheckAcceptsWholeObjectsOfThisMachineOnly) {
    const std::string library = QX_SCH32_LIBRARY;
    const std::string probe = QX_SCH32_PROBE;
    const std::string copy = Root + "/copy";
    struct stat info {};
    ASSERT_EQ(stat(library.c_str(), &info), 0);
    const auto size = static_cast<std::size_t>(info.st_size);

    const struct {
        const char* Name;
        void (*Change)(std::string&, std::size_t);
        int Expected;
    } cases[] = {
        {"unchanged", [](std::string&, std::size_t) {}, 1},
        {"cut in half", [](std::string& b, std::size_t n) { b.resize(n / 2); }, 0},
        {"last byte missing", [](std::string& b, std::size_t n) { b.resize(n - 1); }, 0},
        {"only the header", [](std::string& b, std::size_t) { b.resize(64); }, 0},
        {"other word size", [](std::string& b, std::size_t) { b[4] = b[4] == 2 ? 1 : 2; }, 0},
        {"other byte order", [](std::string& b, std::size_t) { b[5] = b[5] == 1 ? 2 : 1; }, 0},
        {"other machine",
         [](std::string& b, std::size_t) { b[18] = static_cast<char>(b[18] ^ 0x55); }, 0},
        {"not an object",
         [](std::string& b, std::size_t) {
             b[0] = 'M';
             b[1] = 'Z';
         },
         0},
        {"relocatable object",
         [](std::string& b, std::size_t) {
             b[16] = 1;
             b[17] = 0;
         },
         0},
        {"text file", [](std::string& b, std::size_t) { b = "#!/bin/sh\necho hello\n"; }, 0},
        {"empty", [](std::string& b, std::size_t) { b.clear(); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        CopyChanged(library, copy, [&](std::string& bytes) { c.Change(bytes, size); });
        EXPECT_EQ(Scheduler_CheckFileIntegrity(copy.c_str()), c.Expected);
    }
    // The library and the probe program pass, while a directory, a missing file and a null path
    // all give 0.
    EXPECT_EQ(Scheduler_CheckFileIntegrity(library.c_str()), 1);
    EXPECT_EQ(Scheduler_CheckFileIntegrity(probe.c_str()), 1) << "a program passes too";
    EXPECT_EQ(Scheduler_CheckFileIntegrity(Root.c_str()), 0) << "a directory";
    EXPECT_EQ(Scheduler_CheckFileIntegrity((Root + "/missing").c_str()), 0);
    EXPECT_EQ(Scheduler_CheckFileIntegrity(nullptr), 0);
}

TEST_F(SettingsLibraryTest, VersionComesFromTheFilesStampElseTheSuiteBuild) {
    std::string plain = Root + "/plain";
    std::ofstream(plain) << "no stamp here, only QXVERSION=x.y and QXVERSION=1.2.3";
    std::string stamped = Root + "/stamped";
    // The length 16 keeps the embedded NUL: "junk QXVERSION=" is 15 characters plus the NUL. That
    // first marker is followed by no number, so only the NUL-terminated "QXVERSION=12.34" counts.
    std::ofstream(stamped) << std::string("junk QXVERSION=\0", 16) << "QXVERSION=12.34" << '\0';
    const struct {
        std::string Path;
        int Found;
        unsigned Major;
        unsigned Minor;
    } cases[] = {
        {QX_SCH32_PROBE, 1, 3, 14},
        {QX_SCH32_LIBRARY, 1, QX_SUITE_VERSION_MAJOR, QX_SUITE_VERSION_MINOR},
        {plain, 1, QX_SUITE_VERSION_MAJOR, QX_SUITE_VERSION_MINOR},
        {stamped, 1, 12, 34},
        {Root + "/missing", 0, 0, 0},
        {Root, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        unsigned short major = 99;
        unsigned short minor = 99;
        EXPECT_EQ(GetVersionMagic(c.Path.c_str(), &major, &minor), c.Found);
        EXPECT_EQ(major, c.Major);
        EXPECT_EQ(minor, c.Minor);
    }
}

} // namespace
