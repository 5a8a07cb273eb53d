/*
 * Tests CRegistryStore, which keeps each registry hive as its own text file, with every test
 * pointing QX_SYSTEM_ROOT and XDG_CONFIG_HOME into a fresh temporary directory through the
 * RegistryStoreTest fixture. Most tests write through one store and read back through a new store
 * object, so the results come from the file and not from memory. They cover hive placement and
 * permissions, case-insensitive names that keep their first spelling, rejected key paths, escaping
 * of hostile text, deletion order, corrupt or non-regular hive files, and rename-based rewrites.
 * Forked processes check that a killed writer leaves a whole hive and that concurrent Batch calls
 * lose no increment.
 */
#include "registry_store.h"

#include "environment_guard.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A temporary system tree and configuration home for the life of the test.
class RegistryStoreTest : public ::testing::Test {
protected:
    // Every store made in a test resolves its hive path from these two variables, so system hives
    // land under Root/sys and the user hive under Root/config.
    void SetUp() override {
        ASSERT_FALSE(Root.empty());
        Environment.Set("QX_SYSTEM_ROOT", Root + "/sys");
        Environment.Set("XDG_CONFIG_HOME", Root + "/config");
    }
    // A file that cannot be opened reads as an empty string.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Names are sorted so that comparisons do not depend on readdir order; a missing directory
    // gives an empty list.
    static std::vector<std::string> FilesIn(const std::string& directory) {
        std::vector<std::string> names;
        if (DIR* dir = opendir(directory.c_str())) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Directory is declared before Root, so Root's initializer runs after the temporary directory
    // exists and reads its path.
    qx_test::CTempDirectory Directory;
    std::string Root = Directory.Path.string();
    qx_test::CEnvironmentGuard Environment;
};

constexpr RegistryError kOk = RegistryError::Success;

TEST_F(RegistryStoreTest, EachHiveIsItsOwnFileWhereTheEnvironmentPutsIt) {
    const struct {
        RegistryHive Hive;
        std::string Path;
    } cases[] = {
        {RegistryHive::LocalMachine, Root + "/sys/etc/quorvex/local_machine.reg"},
        {RegistryHive::ClassesRoot, Root + "/sys/etc/quorvex/classes_root.reg"},
        {RegistryHive::CurrentUser, Root + "/config/quorvex/current_user.reg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(RegistryHivePath(c.Hive), c.Path);
        // OpenKey must report NotFound before the first write, showing the hives do not share
        // keys.
        CRegistryStore store(c.Hive);
        EXPECT_EQ(store.OpenKey("Software\\Only"), RegistryError::NotFound);
        ASSERT_EQ(store.CreateKey("Software\\Only"), kOk);
        ASSERT_EQ(store.SetString("Software\\Only", "Owner", c.Path), kOk);
        struct stat info {};
        // A successful write must have created the hive file at exactly the expected path.
        EXPECT_EQ(stat(c.Path.c_str(), &info), 0);
    }
    // Each hive saw only its own write.
    for (const auto& c : cases) {
        std::string owner;
        ASSERT_EQ(CRegistryStore(c.Hive).QueryString("Software\\Only", "Owner", owner), kOk);
        EXPECT_EQ(owner, c.Path);
    }
    struct stat info {};
    ASSERT_EQ(stat(cases[2].Path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a user's hive is private";
    // Every hive's lock is private too: nobody else can open it to hold up a writer.
    for (const auto& c : cases) {
        // lstat is used so that a symbolic link in the lock's place fails S_ISREG instead of being
        // followed.
        ASSERT_EQ(lstat((c.Path + ".lock").c_str(), &info), 0) << c.Path;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << c.Path;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.Path;
    }
}

TEST_F(RegistryStoreTest, KeysMatchWithoutRegardToCaseAndKeepTheirSpelling) {
    CRegistryStore store(RegistryHive::CurrentUser);
    ASSERT_EQ(store.CreateKey("Software\\Velmont\\Quorvex Scheduler\\WindowDefaults"), kOk);
    ASSERT_EQ(store.CreateKey("SOFTWARE\\velmont\\Other"), kOk);

    // A fresh store must find the keys in the file regardless of the case used to name them; the
    // empty path names the root.
    CRegistryStore fresh(RegistryHive::CurrentUser);
    const char* spellings[] = {"software\\VELMONT\\quorvex scheduler",
                               "Software\\Velmont\\Quorvex Scheduler\\windowdefaults", "SOFTWARE",
                               ""};
    for (const char* key : spellings)
        EXPECT_EQ(fresh.OpenKey(key), kOk) << key;
    // A leading part of a key name is not a match: "Quorvex" does not find "Quorvex Scheduler".
    EXPECT_EQ(fresh.OpenKey("Software\\Velmont\\Quorvex"), RegistryError::NotFound);

    std::vector<std::string> names;
    ASSERT_EQ(fresh.EnumerateKeys("software\\velmont", names), kOk);
    // Subkeys come back in creation order, and "Velmont" keeps the spelling from the first
    // CreateKey even though the second used "velmont".
    EXPECT_EQ(names, (std::vector<std::string>{"Quorvex Scheduler", "Other"}));
    ASSERT_EQ(fresh.EnumerateKeys("", names), kOk);
    // The root lists "Software" as first spelled, not "SOFTWARE" from the later call.
    EXPECT_EQ(names, std::vector<std::string>{"Software"});
    EXPECT_EQ(fresh.EnumerateKeys("Nowhere", names), RegistryError::NotFound);
}

TEST_F(RegistryStoreTest, BadKeyPathsAreRefusedAndWriteNothing) {
    CRegistryStore store(RegistryHive::CurrentUser);
    // One character over the per-part limit.
    const std::string tooLongPart(kRegistryMaxKeyPart + 1, 'k');
    std::string tooLongPath;
    // Nine-character parts are appended until the path exceeds kRegistryMaxKeyPath, so only the
    // total length is too long, never any single part.
    while (tooLongPath.size() <= kRegistryMaxKeyPath)
        tooLongPath += "abcdefgh\\";
    tooLongPath += "x";
    // The cases are a leading separator, a trailing separator, an empty part between separators, a
    // lone separator, and the three overlong names.
    const std::string bad[] = {"\\Software", "Software\\", "Software\\\\Velmont",
                               "\\",         tooLongPart,  "Software\\" + tooLongPart,
                               tooLongPath};
    for (const auto& key : bad) {
        SCOPED_TRACE(key.substr(0, 40));
        EXPECT_EQ(store.CreateKey(key), RegistryError::InvalidName);
        EXPECT_EQ(store.OpenKey(key), RegistryError::InvalidName);
        EXPECT_EQ(store.SetString(key, "v", "d"), RegistryError::InvalidName);
        EXPECT_EQ(store.DeleteKey(key), RegistryError::InvalidName);
    }
    EXPECT_EQ(store.DeleteKey(""), RegistryError::InvalidName) << "the root cannot go";
    struct stat info {};
    // Since every call was refused, the hive file must never have been created.
    EXPECT_NE(stat(store.FilePath().c_str(), &info), 0) << "nothing was written";
}

TEST_F(RegistryStoreTest, ValuesRoundTripThroughAFreshStore) {
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
    {
        CRegistryStore store(RegistryHive::LocalMachine);
        // A value can only be set on a key that already exists.
        EXPECT_EQ(store.SetString(key, "x", "y"), RegistryError::NotFound) << "key must exist";
        ASSERT_EQ(store.CreateKey(key), kOk);
        ASSERT_EQ(store.SetString(key, "ZandrelScheduler", "/opt/qx/qxschnts"), kOk);
        // The largest 32-bit value must survive the round trip unchanged.
        ASSERT_EQ(store.SetNumber(key, "Count", 4294967295u), kOk);
        // An empty value name is accepted and stored as its own value.
        ASSERT_EQ(store.SetString(key, "", "default value"), kOk);
        ASSERT_EQ(store.SetString(key, "Changes", "number first"), kOk);
        // Setting "CHANGES" replaces "Changes" and also changes its type from string to number.
        ASSERT_EQ(store.SetNumber(key, "CHANGES", 7), kOk) << "same name, other case";
    }
    CRegistryStore store(RegistryHive::LocalMachine);
    std::string text;
    std::uint32_t number = 0;
    ASSERT_EQ(store.QueryString(key, "zandrelscheduler", text), kOk);
    EXPECT_EQ(text, "/opt/qx/qxschnts");
    ASSERT_EQ(store.QueryNumber(key, "Count", number), kOk);
    EXPECT_EQ(number, 4294967295u);
    ASSERT_EQ(store.QueryString(key, "", text), kOk);
    EXPECT_EQ(text, "default value");
    ASSERT_EQ(store.QueryNumber(key, "changes", number), kOk);
    EXPECT_EQ(number, 7u);
    // Reading a value as the other type fails with WrongType rather than converting it.
    EXPECT_EQ(store.QueryString(key, "Count", text), RegistryError::WrongType);
    EXPECT_EQ(store.QueryNumber(key, "ZandrelScheduler", number), RegistryError::WrongType);
    EXPECT_EQ(store.QueryString(key, "Missing", text), RegistryError::NotFound);
    EXPECT_EQ(store.QueryString(key + "\\Missing", "x", text), RegistryError::NotFound);

    std::vector<std::pair<std::string, CRegistryValue>> values;
    ASSERT_EQ(store.EnumerateValues(key, values), kOk);
    // Four values remain: ZandrelScheduler, Count, the unnamed one and Changes, in the order they
    // were first set.
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].first, "ZandrelScheduler");
    EXPECT_EQ(values[3].first, "Changes") << "a replaced value keeps its first spelling";

    // Deletion matches names without regard to case; the second attempt finds nothing, and a new
    // store confirms the deletion reached the file.
    EXPECT_EQ(store.DeleteValue(key, "ZANDRELSCHEDULER"), kOk);
    EXPECT_EQ(store.DeleteValue(key, "ZandrelScheduler"), RegistryError::NotFound);
    EXPECT_EQ(CRegistryStore(RegistryHive::LocalMachine).QueryString(key, "ZandrelScheduler", text),
              RegistryError::NotFound);
}

// A key name cannot hold the path separator; everything else may go in one.
std::string KeyPart(std::string text) {
    // Only the separator is replaced, so every other hostile byte still reaches the key name.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

TEST_F(RegistryStoreTest, LineBreaksAndQuotesInNamesAndDataCannotForgeRecords) {
    // Each string carries a line break, a carriage return, quotes, backslashes, a NUL and control
    // bytes, bracket syntax, or non-ASCII bytes with a tab, any of which could end or fake a
    // record if written unescaped.
    const std::string nasty[] = {
        "line\nK \"Forged\"",
        "cr\r\nS \"Injected\" \"1\"",
        "quote\" \"and\\backslash\\",
        std::string("nul\0byte\x7f\x01", sizeof "nul\0byte\x7f\x01" - 1),
        "[Section]\n[Other]=x;y",
        "\xc3\xa9t\xc3\xa9 tab\there",
    };
    {
        CRegistryStore store(RegistryHive::CurrentUser);
        for (const auto& text : nasty) {
            // The text becomes one subkey name (with separators replaced) and also a value name
            // and its data, so all three kinds of field are exercised.
            ASSERT_EQ(store.CreateKey("Keys\\" + KeyPart(text)), kOk);
            ASSERT_EQ(store.SetString("Keys", text, text), kOk);
        }
    }
    CRegistryStore store(RegistryHive::CurrentUser);
    std::vector<std::string> keys;
    ASSERT_EQ(store.EnumerateKeys("", keys), kOk);
    // An unescaped line break in the file would have produced a second top-level key such as the
    // forged one.
    EXPECT_EQ(keys, std::vector<std::string>{"Keys"}) << "no forged top-level key";
    ASSERT_EQ(store.EnumerateKeys("Keys", keys), kOk);
    ASSERT_EQ(keys.size(), std::size(nasty));
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i], KeyPart(nasty[i]));
    std::vector<std::pair<std::string, CRegistryValue>> values;
    ASSERT_EQ(store.EnumerateValues("Keys", values), kOk);
    ASSERT_EQ(values.size(), std::size(nasty));
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].first, nasty[i]);
        EXPECT_EQ(values[i].second.Text, nasty[i]);
    }
}

TEST_F(RegistryStoreTest, DeleteKeyFailsWhileSubKeysRemain) {
    CRegistryStore store(RegistryHive::ClassesRoot);
    const std::string type = "QuorvexSchedule";
    // CreateKey makes every missing ancestor, so shell and open exist afterwards as keys with
    // children.
    ASSERT_EQ(store.CreateKey(type + "\\shell\\open\\command"), kOk);
    ASSERT_EQ(store.SetString(type + "\\shell\\open\\command", "", "qx_sched %1"), kOk);
    ASSERT_EQ(store.SetString(type, "", "Schedule"), kOk);

    // The parents first: each refused, nothing lost.
    for (const char* key :
         {"QuorvexSchedule", "QuorvexSchedule\\shell", "QuorvexSchedule\\shell\\open"})
        EXPECT_EQ(store.DeleteKey(key), RegistryError::HasSubKeys) << key;
    std::string text;
    // A new store confirms the refused deletions left the leaf's value in the file.
    EXPECT_EQ(CRegistryStore(RegistryHive::ClassesRoot)
                  .QueryString(type + "\\shell\\open\\command", "", text),
              kOk);
    EXPECT_EQ(text, "qx_sched %1");

    // Leaf to root: each goes, with its values.
    for (const char* key : {"quorvexschedule\\shell\\open\\command", "QuorvexSchedule\\shell\\open",
                            "QuorvexSchedule\\Shell", "QUORVEXSCHEDULE"})
        EXPECT_EQ(store.DeleteKey(key), kOk) << key;
    // The already-deleted key and a key under a missing parent both report NotFound.
    EXPECT_EQ(store.DeleteKey(type), RegistryError::NotFound);
    EXPECT_EQ(store.DeleteKey("Absent\\Child"), RegistryError::NotFound);
    std::vector<std::string> keys;
    ASSERT_EQ(CRegistryStore(RegistryHive::ClassesRoot).EnumerateKeys("", keys), kOk);
    EXPECT_TRUE(keys.empty());
}

TEST_F(RegistryStoreTest, CorruptHiveIsReportedAndNeverOverwritten) {
    const std::string path = RegistryHivePath(RegistryHive::CurrentUser);
    // The inputs are a missing header, an unterminated quote, a number beyond 32 bits, an unknown
    // escape, an unknown record type with a NUL, a separator inside a key name, an empty key name,
    // and a key path of 300 parts.
    const std::string garbage[] = {
        "not a hive\n",
        "QXREG 1\nK \"unterminated\n",
        "QXREG 1\nN \"n\" 99999999999\n",
        "QXREG 1\nS \"bad escape \\q\" \"x\"\n",
        std::string("QXREG 1\nX\0\xff", 11),
        "QXREG 1\nK \"a\\\\b\"\n", // a separator inside a key name
        "QXREG 1\nK \"\"\n",       // an empty key name
        "QXREG 1\nK" +
            [] { // a path beyond the longest accepted
                std::string parts;
                for (int i = 0; i < 300; ++i)
                    parts += " \"abcdefgh\"";
                return parts;
            }() +
            "\n",
    };
    for (const auto& text : garbage) {
        SCOPED_TRACE(text);
        // mkdir -p is harmless when the directory already exists, so each round can run it again.
        ASSERT_EQ(system(("mkdir -p '" + Root + "/config/quorvex'").c_str()), 0);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        CRegistryStore store(RegistryHive::CurrentUser);
        std::string value;
        // Every operation, reads and writes alike, reports StoreCorrupt instead of treating the
        // file as empty.
        EXPECT_EQ(store.OpenKey(""), RegistryError::StoreCorrupt);
        EXPECT_EQ(store.QueryString("A", "b", value), RegistryError::StoreCorrupt);
        EXPECT_EQ(store.CreateKey("A"), RegistryError::StoreCorrupt);
        EXPECT_EQ(store.DeleteKey("A"), RegistryError::StoreCorrupt);
        // Because writes are refused, the corrupt bytes stay exactly as they were.
        EXPECT_EQ(ReadText(path), text) << "the file is left as it was";
    }
}

TEST_F(RegistryStoreTest, SomethingOtherThanAFileInTheHivesPlaceIsRefusedWithoutHanging) {
    const std::string path = RegistryHivePath(RegistryHive::ClassesRoot);
    ASSERT_EQ(system(("mkdir -p '" + Root + "/sys/etc/quorvex'").c_str()), 0);
    const struct {
        const char* Name;
        // Each case makes a different non-regular file in the hive's place.
        int (*Make)(const char*);
    } cases[] = {
        {"fifo", [](const char* p) { return mkfifo(p, 0644); }},
        {"directory", [](const char* p) { return mkdir(p, 0755); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A FIFO with no writer would block a plain open for reading, so these calls must return
        // StoreCorrupt rather than wait.
        ASSERT_EQ(c.Make(path.c_str()), 0);
        CRegistryStore store(RegistryHive::ClassesRoot);
        std::string text;
        EXPECT_EQ(store.QueryString(".SDF", "", text), RegistryError::StoreCorrupt);
        EXPECT_EQ(store.CreateKey(".SDF"), RegistryError::StoreCorrupt);
        // remove deletes both the FIFO and the empty directory, so the next case starts from an
        // empty place.
        ASSERT_EQ(remove(path.c_str()), 0);
    }
}

TEST_F(RegistryStoreTest, RewriteIsAtomicKeepsTheModeAndLeavesNoTemporaryFiles) {
    CRegistryStore store(RegistryHive::LocalMachine);
    ASSERT_EQ(store.CreateKey("Software"), kOk);
    const std::string path = store.FilePath();
    // A mode other than the store's default shows whether a rewrite carries over the existing
    // file's mode.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_EQ(store.SetString("Software", "v", "1"), kOk);
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // A new inode number means a new file was renamed over the old one.
    EXPECT_NE(before.st_ino, after.st_ino) << "replaced by rename, not rewritten in place";
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    // After the rewrite only the hive and its lock remain, so no temporary file was left behind.
    EXPECT_EQ(FilesIn(Root + "/sys/etc/quorvex"),
              (std::vector<std::string>{"local_machine.reg", "local_machine.reg.lock"}));

    // A writer killed between writing its temporary file and renaming it leaves one behind;
    // the next writer clears it, and nothing else.
    std::ofstream(path + ".Ab12Cd") << "half a hive";
    // The file named like a writer's own temporary file must be removed by the next write, and the
    // unrelated .keep file must survive.
    std::ofstream(path + ".keep") << "not ours";
    ASSERT_EQ(store.SetString("Software", "v", "2"), kOk);
    EXPECT_EQ(FilesIn(Root + "/sys/etc/quorvex"),
              (std::vector<std::string>{"local_machine.reg", "local_machine.reg.keep",
                                        "local_machine.reg.lock"}));
    ASSERT_EQ(remove((path + ".keep").c_str()), 0);
    // The inode is recorded here as the baseline for the no-op checks below.
    ASSERT_EQ(stat(path.c_str(), &after), 0);

    // A change that changes nothing does not rewrite.
    ASSERT_EQ(store.SetString("Software", "v", "2"), kOk);
    ASSERT_EQ(store.CreateKey("software"), kOk);
    struct stat again {};
    ASSERT_EQ(stat(path.c_str(), &again), 0);
    EXPECT_EQ(again.st_ino, after.st_ino);
}

// A writer killed at an arbitrary moment leaves the hive as its last finished change made it:
// whole, parseable and writable, with no temporary file left for long.
TEST_F(RegistryStoreTest, AWriterKilledMidWayLeavesAWholeHive) {
    ASSERT_EQ(CRegistryStore(RegistryHive::CurrentUser).CreateKey("Crash"), kOk);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The child writes one byte to the pipe after each completed pair of changes, so the
        // parent knows at least that many rounds have finished.
        int done[2];
        ASSERT_EQ(pipe(done), 0);
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(done[0]);
            CRegistryStore store(RegistryHive::CurrentUser);
            // The loop runs until the child is killed; it exits early only if a write fails.
            for (std::uint32_t n = 1;; ++n) {
                if (store.SetNumber("Crash", "n", n) != kOk ||
                    store.SetString("Crash", "pad", std::string(50000 + n % 7, 'x')) != kOk)
                    _exit(1);
                if (write(done[1], "+", 1) != 1)
                    _exit(1);
            }
        }
        close(done[1]);
        char tick = 0;
        // Waiting for 3 + round ticks guarantees n was written at least that many times, which the
        // check below relies on.
        for (int i = 0; i < 3 + round; ++i)
            ASSERT_EQ(read(done[0], &tick, 1), 1);
        // SIGKILL gives the child no chance to clean up, so a temporary file or a held lock may be
        // left.
        kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        close(done[0]);

        CRegistryStore store(RegistryHive::CurrentUser);
        std::uint32_t n = 0;
        // A successful read proves the file parses; n is at least the number of ticks seen.
        ASSERT_EQ(store.QueryNumber("Crash", "n", n), kOk);
        EXPECT_GE(n, static_cast<std::uint32_t>(3 + round));
        // A fresh write must succeed after the kill and remove any temporary file the dead writer
        // left behind.
        ASSERT_EQ(store.SetNumber("Crash", "n", 0), kOk);
        EXPECT_EQ(FilesIn(Root + "/config/quorvex"),
                  (std::vector<std::string>{"current_user.reg", "current_user.reg.lock"}));
    }
}

TEST_F(RegistryStoreTest, BatchWritesOnceOrNotAtAll) {
    CRegistryStore store(RegistryHive::CurrentUser);
    ASSERT_EQ(store.CreateKey("Lists"), kOk);
    struct stat before {};
    ASSERT_EQ(stat(store.FilePath().c_str(), &before), 0);
    // Twenty values and a new subkey are written in one batch, and the file is rewritten at most
    // once.
    RegistryError result = store.Batch([](CRegistryStore& s) {
        for (int i = 1; i <= 20; ++i)
            if (RegistryError e =
                    s.SetNumber("Lists", std::to_string(i), static_cast<std::uint32_t>(i));
                e != kOk)
                return e;
        return s.CreateKey("Lists\\Sub");
    });
    ASSERT_EQ(result, kOk);
    std::vector<std::pair<std::string, CRegistryValue>> values;
    ASSERT_EQ(CRegistryStore(RegistryHive::CurrentUser).EnumerateValues("Lists", values), kOk);
    // A new store sees all 20 values, so the batch reached the file.
    EXPECT_EQ(values.size(), 20u);

    // A batch that fails half-way leaves the file and later reads as they were.
    result = store.Batch([](CRegistryStore& s) {
        s.DeleteValue("Lists", "1");
        s.SetString("Lists", "half", "way");
        return s.DeleteKey("Lists");
    });
    // Batch returns the callback's error.
    EXPECT_EQ(result, RegistryError::HasSubKeys);
    std::string text;
    // Even the same store object no longer sees the dropped changes: "half" is absent and "1" is
    // still there.
    EXPECT_EQ(store.QueryString("Lists", "half", text), RegistryError::NotFound);
    std::uint32_t number = 0;
    EXPECT_EQ(store.QueryNumber("Lists", "1", number), kOk);
}

// Several processes add to one counter with read-modify-write batches while another only
// reads: no increment is lost (the lock) and no read ever sees a torn file (the rename).
TEST_F(RegistryStoreTest, ConcurrentProcessesLoseNoChangeAndNeverSeeATornFile) {
    constexpr int kWriters = 3;
    // Three writers of 60 rounds each must leave the counter at exactly 180.
    constexpr int kRounds = 60;
    ASSERT_EQ(CRegistryStore(RegistryHive::CurrentUser).CreateKey("Counter"), kOk);
    int stopPipe[2];
    ASSERT_EQ(pipe(stopPipe), 0);

    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        close(stopPipe[1]);
        CRegistryStore store(RegistryHive::CurrentUser);
        int bad = 0;
        // select with a zero timeout polls the pipe without blocking; it becomes readable only at
        // end of file, once every write end is closed.
        fd_set set;
        timeval zero{};
        while (true) {
            FD_ZERO(&set);
            FD_SET(stopPipe[0], &set);
            // The timeout is reset on each pass because select may change it.
            zero = timeval{};
            if (select(stopPipe[0] + 1, &set, nullptr, nullptr, &zero) > 0)
                break;
            std::vector<std::pair<std::string, CRegistryValue>> values;
            // Any failed read, including StoreCorrupt from a half-written file, counts as a fault.
            if (store.EnumerateValues("Counter", values) != kOk)
                ++bad;
        }
        _exit(bad == 0 ? 0 : 1);
    }
    // The writers inherit the write end and close it when they exit; the parent closes its own
    // copy only after waiting for them, so the reader runs until all writes are done.
    close(stopPipe[0]);

    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CRegistryStore store(RegistryHive::CurrentUser);
            for (int i = 0; i < kRounds; ++i) {
                // The read, the padding write and the increment happen in one batch, so another
                // writer cannot slip in between the read and the write.
                RegistryError e = store.Batch([&](CRegistryStore& s) {
                    std::uint32_t n = 0;
                    // The result is ignored on purpose: before the first increment n does not
                    // exist, the query fails, and n stays 0, so the first write stores 1.
                    s.QueryNumber("Counter", "n", n);
                    // Filler so that the file is big enough to be written in pieces.
                    s.SetString("Counter", "pad" + std::to_string(w), std::string(20000, 'p'));
                    return s.SetNumber("Counter", "n", n + 1);
                });
                // A failed batch ends the child with status 2, which the parent reports as a
                // failure.
                if (e != kOk)
                    _exit(2);
            }
            _exit(0);
        }
        writers.push_back(child);
    }
    for (pid_t child : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(stopPipe[1]);
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader saw a torn hive";

    std::uint32_t n = 0;
    ASSERT_EQ(CRegistryStore(RegistryHive::CurrentUser).QueryNumber("Counter", "n", n), kOk);
    // If any read-modify-write had been interleaved with another, an increment would be lost and n
    // would fall short of 180.
    EXPECT_EQ(n, static_cast<std::uint32_t>(kWriters * kRounds));
}

} // namespace
