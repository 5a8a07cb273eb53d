#include "profile_file.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace qx_test;

const std::string kSample = "; a comment line\n"
                            "stray line before any section\n"
                            "[SchedulerSetup]\n"
                            "  LogFile =  /var/log/run.log  \n"
                            "FileStatus=CHANGES_SEEN\n"
                            "line without equals\n"
                            "\n"
                            "[ Event:Nightly ]\n"
                            "Description=first\n"
                            "description=second\n"
                            "Empty=\n"
                            "Blank=   \n"
                            "Equals=a=b\n"
                            "=no key\n"
                            "[broken header\n"
                            "After=broken\n"
                            "[event:nightly]\n"
                            "Description=duplicate section\n"
                            "Only=in duplicate\n";

TEST(ProfileFile, ReadsValuesAsTheProfileFunctionsDo) {
    CTempDirectory dir;
    const std::string lf = dir.File("lf.ini");
    const std::string crlf = dir.File("crlf.ini");
    const std::string cr = dir.File("cr.ini");
    WriteText(lf, kSample);
    std::string withCrlf, withCr;
    for (char c : kSample) {
        withCrlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        withCr += c == '\n' ? '\r' : c;
    }
    WriteText(crlf, withCrlf);
    WriteText(cr, withCr);
    const struct {
        const char* section;
        const char* key;
        const char* defaultValue;
        std::size_t size;
        std::string expected;
    } cases[] = {
        {"SchedulerSetup", "LogFile", "d", 260, "/var/log/run.log"},
        {"schedulersetup", "LOGFILE", "d", 260, "/var/log/run.log"},
        {" SchedulerSetup ", " logfile ", "d", 260, "/var/log/run.log"},
        {"SchedulerSetup", "LogFile", "d", 9, "/var/log"}, // cut to size - 1
        {"SchedulerSetup", "LogFile", "d", 1, ""},
        {"SchedulerSetup", "LogFile", "d", 0, ""},
        {"SchedulerSetup", "Missing", "default value", 8, "default"},
        {"SchedulerSetup", "line without equals", "d", 260, "d"},
        {"Event:Nightly", "Description", "d", 260, "first"}, // first key wins
        {"EVENT:NIGHTLY", "Only", "d", 260, "d"},            // first section wins
        {"Event:Nightly", "Empty", "d", 260, ""},
        {"Event:Nightly", "Blank", "d", 260, ""},
        {"Event:Nightly", "Equals", "d", 260, "a=b"},
        {"Event:Nightly", "", "d", 260, "d"},
        {"Event:Nightly", "After", "d", 260, "broken"}, // a header without ']' is no header
        {"Nowhere", "Description", "", 260, ""},
        {"stray line before any section", "x", "d", 260, "d"},
    };
    for (const std::string& file : {lf, crlf, cr})
        for (const auto& c : cases)
            EXPECT_EQ(ReadProfileString(c.section, c.key, c.defaultValue, c.size, file), c.expected)
                << file << " " << c.section << "/" << c.key;
    for (const std::string& file : {lf, crlf, cr})
        EXPECT_EQ(ReadProfileSectionNames(file),
                  (std::vector<std::string>{"SchedulerSetup", "Event:Nightly"}))
            << file;
}

TEST(ProfileFile, AMissingFileReadsAsAnEmptyOne) {
    CTempDirectory dir;
    EXPECT_EQ(ReadProfileString("a", "b", "default", 260, dir.File("none.ini")), "default");
    EXPECT_TRUE(ReadProfileSectionNames(dir.File("none.ini")).empty());
    EXPECT_FALSE(fs::exists(dir.File("none.ini")));
    EXPECT_FALSE(fs::exists(dir.File("none.ini.lock"))) << "reading creates nothing";
}

TEST(ProfileFile, NulBytesEndNamesAndValues) {
    CTempDirectory dir;
    const std::string path = dir.File("nul.ini");
    WriteText(path, std::string("[Sec\0tion]\nKey=val\0ue\nK\0ey2=x\n", 30));
    EXPECT_EQ(ReadProfileSectionNames(path), std::vector<std::string>{"Sec"});
    EXPECT_EQ(ReadProfileString("Sec", "Key", "d", 260, path), "val");
    EXPECT_EQ(ReadProfileString("Sec", "K", "d", 260, path), "x");
}

TEST(ProfileFile, WritesPlaceSectionsAndKeysAsTheProfileFunctionsDo) {
    CTempDirectory dir;
    const std::string path = dir.File("w.ini");
    const struct {
        std::string before;
        const char* section;
        const char* key; // nullptr: delete the section
        const char* value;
        std::string after;
    } cases[] = {
        {"", "A", "k", "v", "[A]\nk=v\n"},
        {"[A]\nk=v\n", "B", "x", "1", "[A]\nk=v\n\n[B]\nx=1\n"},
        {"[A]\nk=v\n\n", "B", "x", "1", "[A]\nk=v\n\n[B]\nx=1\n"},
        {"[A]\nk=v\n\n[B]\nx=1\n", "a", "new", "2", "[A]\nk=v\nnew=2\n\n[B]\nx=1\n"},
        {"[A]\n  K = old \n", "a", "k", "new", "[A]\n  K =new\n"},
        {"[A]\nk=1\nk=2\n", "A", "K", "3", "[A]\nk=3\nk=2\n"},
        {"[A]\n; note\nk=v\nunknown\n", "A", "z", "", "[A]\n; note\nk=v\nunknown\nz=\n"},
        {"[A]\r\nk=v\r\n", "A", "j", " ", "[A]\r\nk=v\r\nj= \r\n"},
        {"[A]\r\nk=v\r\n", "C", "j", "w", "[A]\r\nk=v\r\n\r\n[C]\r\nj=w\r\n"},
        {"[A]\nk=v", "A", "j", "w", "[A]\nk=v\nj=w\n"},
        {"[A]\nk=v\n\n[B]\nx=1\n\n[C]\ny=2\n", "B", nullptr, nullptr, "[A]\nk=v\n\n[C]\ny=2\n"},
        {"[A]\nk=v\n[b]\n[B]\nx=1\n", "B", nullptr, nullptr, "[A]\nk=v\n"},
        {"[A]\nk=v\n", "Z", nullptr, nullptr, "[A]\nk=v\n"},
    };
    for (const auto& c : cases) {
        fs::remove(path);
        if (!c.before.empty())
            WriteText(path, c.before);
        if (c.key)
            EXPECT_TRUE(WriteProfileString(c.section, c.key, c.value, path)) << c.before;
        else
            EXPECT_TRUE(DeleteProfileSection(c.section, path)) << c.before;
        EXPECT_EQ(ReadText(path), c.after) << c.before;
    }
}

TEST(ProfileFile, RefusesWritesThatCouldNotBeReadBack) {
    CTempDirectory dir;
    const std::string path = dir.File("r.ini");
    const std::string original = "[A]\nk=v\n";
    const struct {
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {
        {"A", "k", "line\nbreak"},
        {"A", "k", "carriage\rreturn"},
        {"A", "k", std::string("nul\0", 4)},
        {"A", "k\n[B]", "v"},
        {"A", "a=b", "v"},
        {"A", "[x]", "v"},
        {"A", "  ", "v"},
        {"A]", "k", "v"},
        {"A\n", "k", "v"},
        {"", "k", "v"},
        {"   ", "k", "v"},
        {std::string("A\0B", 3), "k", "v"},
        {"A", " k\r", "v"}, // a refused byte among the blanks around a name
        {"\tA\r", "k", "v"},
        {"A", "k", " v\r"},
    };
    WriteText(path, original);
    for (const auto& c : cases) {
        EXPECT_FALSE(WriteProfileString(c.section, c.key, c.value, path)) << c.section << c.key;
        CProfileFile batched(path);
        EXPECT_FALSE(batched.WriteString(c.section, c.key, c.value, ProfileWrite::Deferred));
        EXPECT_FALSE(batched.HasDeferredWrites());
    }
    EXPECT_FALSE(DeleteProfileSection("A]", path));
    EXPECT_EQ(ReadText(path), original);
}

// Headers and names are scanned eight bytes at a time, with the last few in one word: a
// ']' or a NUL is found wherever it lies in a header of any length, with every kind of line
// end, and names that differ only in the case of a letter meet while '@' and '`' stay apart
// at every place.
TEST(ProfileFile, BreaksBracketsAndNulsAreFoundAtAnyPlaceOfAnyLength) {
    CTempDirectory dir;
    const std::string path = dir.File("lengths.ini");
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        for (std::size_t length = 1; length <= 20; ++length) {
            std::string text;
            std::vector<std::string> listed;
            const std::string name(length, 'n');
            for (std::size_t at = 0; at < length; ++at) {
                std::string upper = name, at1 = name, at2 = name;
                upper[at] = 'N';
                at1[at] = '@';
                at2[at] = '`';
                text += "[" + name + "]" + end + "K=" + std::to_string(at) + end;
                text += "[" + upper + "]" + end + "K=upper" + end; // the same section again
                text += "[" + at1 + "]" + end + "[" + at2 + "]" + end;
                listed.push_back(at1);
                listed.push_back(at2);
                std::string cut = name;
                cut[at] = '\0';
                text += "[" + cut + "]" + end; // the name ends at the NUL
                listed.push_back(name.substr(0, at));
            }
            listed.insert(listed.begin(), name);
            // Names listed twice (a NUL cut them to a name seen before) are one section.
            std::vector<std::string> once;
            for (const std::string& n : listed)
                if (std::find(once.begin(), once.end(), n) == once.end())
                    once.push_back(n);
            text += "[" + name + "-last" + "]" + end + "K=" + std::string(length, 'v');
            once.push_back(name + "-last");
            WriteText(path, text);
            SCOPED_TRACE("length " + std::to_string(length) + ", end " +
                         std::to_string(end.size()) + (end == "\r" ? " CR" : ""));
            CProfileFile file(path);
            EXPECT_EQ(file.ReadSectionNames(), once);
            EXPECT_EQ(file.ReadString(std::string(length, 'N'), "k", "", 260), "0");
            EXPECT_EQ(file.ReadString(name + "-LAST", "K", "", 260), std::string(length, 'v'))
                << "the last line, without a line end";
        }
    }
}

// The texts are checked several bytes at a time: a refused byte is found wherever it lies in
// a text of any length, and the bytes next to the refused ones (other control characters,
// bytes of UTF-8 letters) are written. Blanks are left out here: a name of blanks alone is
// refused for being empty.
TEST(ProfileFile, ARefusedByteIsFoundAtAnyPlaceOfAnyLength) {
    struct CPart {
        const char* Name;
        std::string Refused; // the bytes this part may not hold
    };
    const CPart parts[] = {{"section", std::string("]\r\n\0", 4)},
                           {"key", std::string("=\r\n\0", 4)},
                           {"value", std::string("\r\n\0", 3)}};
    // A write kept back checks its texts as it records them, by a scan of its own: it must
    // judge every text as these functions do.
    CTempDirectory dir;
    CProfileFile file(dir.File("kept.ini"));
    const auto writable = [&file](const CPart& part, const std::string& text) {
        const std::string_view name = part.Name;
        const bool alone = name == "section" ? IsWritableProfileSection(text)
                           : name == "key"   ? IsWritableProfileKey(text)
                                             : IsWritableProfileValue(text);
        const bool kept =
            name == "section" ? file.WriteString(text, "k", "v", ProfileWrite::Deferred)
            : name == "key"   ? file.WriteString("s", text, "v", ProfileWrite::Deferred)
                              : file.WriteString("s", "k", text, ProfileWrite::Deferred);
        EXPECT_EQ(kept, alone) << "kept back";
        return alone;
    };
    for (const CPart& part : parts) {
        SCOPED_TRACE(part.Name);
        for (std::size_t length = 1; length <= 25; ++length) {
            const std::string plain(length, 'x');
            EXPECT_TRUE(writable(part, plain)) << length;
            for (std::size_t at = 0; at < length; ++at) {
                for (const char refused : part.Refused) {
                    std::string text = plain;
                    text[at] = refused;
                    EXPECT_FALSE(writable(part, text))
                        << length << " at " << at << " byte " << int(refused);
                }
                for (const char allowed :
                     {'\x01', '\x08', '\x0e', '\x1f', '\x7f', '\xc3', '\xa9'}) {
                    std::string text = plain;
                    text[at] = allowed;
                    EXPECT_TRUE(writable(part, text))
                        << length << " at " << at << " byte " << int(allowed);
                }
            }
        }
    }
}
TEST(ProfileFile, RewritesAtomicallyKeepingModeAndLeavingNoTemporaryFile) {
    CTempDirectory dir;
    const std::string path = dir.File("m.ini");
    WriteText(path, "[A]\nk=v\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const ino_t before = InodeOf(path);
    ASSERT_TRUE(WriteProfileString("A", "k", "w", path));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(st.st_ino, before) << "a rewrite replaces the file by rename";
    EXPECT_TRUE(fs::exists(path + ".lock"));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // Writing the value the file already holds does not rewrite it.
    ASSERT_TRUE(WriteProfileString("a", "K", "w", path));
    EXPECT_EQ(InodeOf(path), st.st_ino);
}

// No profile file that others can write is read, so none made here may be one: a new file
// is writable by its owner only, even under a umask that lets the group write; root's are
// readable by root only.
TEST(ProfileFile, ANewFileIsWritableByItsOwnerOnlyWhateverTheUmask) {
    CTempDirectory dir;
    for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
        const std::string path = dir.File("new" + std::to_string(mask) + ".ini");
        const mode_t previous = umask(mask);
        const bool written = WriteProfileString("A", "k", "v", path);
        umask(previous);
        ASSERT_TRUE(written) << mask;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, (geteuid() == 0 ? 0600u : 0644u) & ~mask) << mask;
    }
}

TEST(ProfileFile, DeletingAPrivateFileTakesItsCompanionsAlong) {
    CTempDirectory dir;
    const std::string path = dir.File("copy.ini");
    ASSERT_TRUE(WriteProfileString("A", "k", "v", path));
    WriteText(path + ".tmp", "left by a writer that died");
    EXPECT_TRUE(DeleteProfileFile(path));
    EXPECT_TRUE(fs::is_empty(dir.Path));
    EXPECT_TRUE(DeleteProfileFile(path)) << "already gone";
}

TEST(ProfileFile, AFileThatCannotBeReadIsNeverReplaced) {
    CTempDirectory dir;
    const std::string path = dir.File("d.ini");
    fs::create_directory(path); // a directory where the file should be
    EXPECT_EQ(ReadProfileString("A", "k", "d", 260, path), "d");
    EXPECT_FALSE(WriteProfileString("A", "k", "v", path));
    EXPECT_TRUE(fs::is_directory(path));
    CProfileFile noName("");
    EXPECT_FALSE(noName.WriteString("A", "k", "v"));
}

TEST(ProfileFile, AHeldFileSeesChangesMadeByOthers) {
    CTempDirectory dir;
    const std::string path = dir.File("c.ini");
    WriteText(path, "[A]\nk=1\n");
    CProfileFile held(path);
    EXPECT_EQ(held.ReadString("A", "k", "", 260), "1");
    ASSERT_TRUE(WriteProfileString("A", "k", "2", path));
    EXPECT_EQ(held.ReadString("A", "k", "", 260), "2");
    WriteText(path, "[A]\nk=3\n"); // an in-place edit by another tool
    EXPECT_EQ(held.ReadString("A", "k", "", 260), "3");
    fs::remove(path);
    EXPECT_EQ(held.ReadString("A", "k", "gone", 260), "gone");
}

TEST(ProfileFile, DeferredWritesAreOneRewriteAndKeepOthersChanges) {
    CTempDirectory dir;
    const std::string path = dir.File("b.ini");
    WriteText(path, "[Setup]\nStatus=LOCKED\n");
    const ino_t before = InodeOf(path);
    {
        CProfileFile batch(path);
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(batch.WriteString("E" + std::to_string(i), "k", std::to_string(i),
                                          ProfileWrite::Deferred));
        ASSERT_TRUE(batch.DeleteSection("e7", ProfileWrite::Deferred));
        EXPECT_EQ(batch.ReadString("E3", "k", "", 260), "3") << "reads see deferred writes";
        EXPECT_EQ(batch.ReadString("E7", "k", "none", 260), "none");
        EXPECT_EQ(InodeOf(path), before) << "nothing written yet";

        // Another process writes meanwhile; the flush replays onto its version.
        ASSERT_TRUE(WriteProfileString("Setup", "Other", "theirs", path));
        ASSERT_TRUE(batch.WriteString("Setup", "Status", "DONE"));
        EXPECT_FALSE(batch.HasDeferredWrites());
    }
    EXPECT_EQ(ReadProfileString("Setup", "Other", "", 260, path), "theirs");
    EXPECT_EQ(ReadProfileString("Setup", "Status", "", 260, path), "DONE");
    EXPECT_EQ(ReadProfileSectionNames(path).size(), 50u);
    EXPECT_EQ(ReadProfileString("E49", "k", "", 260, path), "49");

    // The destructor flushes what is still deferred.
    {
        CProfileFile batch(path);
        ASSERT_TRUE(batch.WriteString("Late", "k", "v", ProfileWrite::Deferred));
    }
    EXPECT_EQ(ReadProfileString("Late", "k", "", 260, path), "v");
}

// Several keys in one write, into a section the write makes and into one the file holds:
// a key that appears twice (in any case) is written once with the later value, keys of the
// same length stay apart, and one key that cannot be written leaves the whole write out.
TEST(ProfileFile, SeveralKeysInOneWriteAreOneSectionsWorth) {
    using CPairs = std::vector<std::pair<std::string_view, std::string_view>>;
    struct CCase {
        const char* Name;
        std::string Before;
        CPairs Values;
        bool Written;
        std::string After;
    };
    const CCase cases[] = {
        {"new section",
         "[A]\nx=1\n",
         {{"EndTime", "e"}, {"Enabled", "TRUE"}, {"CmdLine", "c"}},
         true,
         "[A]\nx=1\n\n[New]\nEndTime=e\nEnabled=TRUE\nCmdLine=c\n"},
        {"repeated key in a new section",
         "",
         {{"Key", "1"}, {"Other", "2"}, {"KEY", "3"}, {" key ", "4"}},
         true,
         "[New]\nKey=4\nOther=2\n"},
        {"existing section",
         "[New]\nkey=old\n\n[B]\n",
         {{"Key", "new"}, {"Added", "a"}, {"Added", "b"}},
         true,
         "[New]\nkey=new\nAdded=b\n\n[B]\n"},
        {"a line break refuses all",
         "[A]\n",
         {{"One", "1"}, {"Two", "2\nThree=3"}},
         false,
         "[A]\n"},
        {"a key with '=' refuses all", "", {{"One", "1"}, {"T=wo", "2"}}, false, ""},
        {"a key with a line break refuses all", "", {{"One", "1"}, {"Two\r", "2"}}, false, ""},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CTempDirectory dir;
        const std::string path = dir.File("w.ini");
        for (const ProfileWrite when : {ProfileWrite::Now, ProfileWrite::Deferred}) {
            std::filesystem::remove(path);
            if (!c.Before.empty())
                WriteText(path, c.Before);
            {
                CProfileFile file(path);
                EXPECT_EQ(file.WriteStrings("New", c.Values, when), c.Written);
            }
            EXPECT_EQ(std::filesystem::exists(path) ? ReadText(path) : std::string(), c.After);
            // The same with the keys checked before, as a writer of many events gives them.
            std::filesystem::remove(path);
            if (!c.Before.empty())
                WriteText(path, c.Before);
            std::vector<std::string_view> keyNames;
            std::vector<std::string_view> values;
            for (const auto& [key, value] : c.Values) {
                keyNames.push_back(key);
                values.push_back(value);
            }
            {
                const CProfileKeys keys(keyNames);
                CProfileFile file(path);
                EXPECT_EQ(file.WriteStrings("New", keys, values, when), c.Written)
                    << "checked keys";
                values.pop_back();
                EXPECT_FALSE(file.WriteStrings("New", keys, values, when)) << "a value missing";
            }
            EXPECT_EQ(std::filesystem::exists(path) ? ReadText(path) : std::string(), c.After)
                << "checked keys";
        }
    }
}

// Deferred writes that another process's rewrite overtakes are replayed onto its version,
// deletes and writes of one section in their order, however often that happens.
TEST(ProfileFile, DeferredWritesSurviveSeveralChangesByOthers) {
    CTempDirectory dir;
    const std::string path = dir.File("r.ini");
    WriteText(path, "[Keep]\nk=1\n[Gone]\nk=1\n[Again]\nold=1\n");
    CProfileFile batch(path);
    ASSERT_TRUE(batch.DeleteSection("Gone", ProfileWrite::Deferred));
    ASSERT_TRUE(batch.DeleteSection("Again", ProfileWrite::Deferred));
    const std::vector<std::pair<std::string_view, std::string_view>> values = {{"a", "1"},
                                                                               {"b", "2"}};
    ASSERT_TRUE(batch.WriteStrings("Again", values, ProfileWrite::Deferred));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(WriteProfileString("Theirs", "round", std::to_string(round), path));
        // A read sees the other process's change and this object's deferred writes.
        EXPECT_EQ(batch.ReadString("Theirs", "round", "", 260), std::to_string(round));
        EXPECT_EQ(batch.ReadString("Again", "b", "", 260), "2");
        EXPECT_EQ(batch.ReadString("Again", "old", "none", 260), "none");
        ASSERT_TRUE(batch.WriteString("Again", "c", std::to_string(round), ProfileWrite::Deferred));
    }
    ASSERT_TRUE(batch.Flush());
    EXPECT_EQ(ReadText(path), "[Keep]\nk=1\n[Theirs]\nround=2\n\n[Again]\na=1\nb=2\nc=2\n");
}

TEST(ProfileFile, ALongLivedWriterStaysCorrectAcrossManyRewrites) {
    CTempDirectory dir;
    const std::string path = dir.File("long.ini");
    WriteText(path, "; kept\n[A]\nfirst=1\n\n[B]\nlast=2\n");
    CProfileFile writer(path);
    // Enough replaced text for the writer to rebuild its parsed file along the way.
    for (int i = 0; i < 60; ++i) {
        const std::string value = std::to_string(i) + std::string(2000, 'v');
        ASSERT_TRUE(writer.WriteString("A", "big", value));
        ASSERT_TRUE(writer.WriteString("B", "n", std::to_string(i), ProfileWrite::Deferred));
        ASSERT_EQ(writer.ReadString("a", "BIG", "", 4096), value);
        ASSERT_EQ(ReadProfileString("A", "big", "", 4096, path), value);
    }
    ASSERT_TRUE(writer.Flush());
    EXPECT_EQ(ReadText(path),
              "; kept\n[A]\nfirst=1\nbig=59" + std::string(2000, 'v') + "\n\n[B]\nlast=2\nn=59\n");
}

TEST(ProfileFile, ReadSectionGivesEveryKeyOfTheFirstSection) {
    CTempDirectory dir;
    const std::string path = dir.File("s.ini");
    WriteText(path, kSample);
    CProfileFile file(path);
    const CProfileSection section = file.ReadSection("event:nightly");
    EXPECT_TRUE(section.Exists);
    EXPECT_EQ(section.Get("DESCRIPTION", "", 260), "first");
    EXPECT_EQ(section.Get("After", "", 4), "bro");
    EXPECT_EQ(section.Get("Only", "none", 260), "none");
    EXPECT_FALSE(file.ReadSection("missing").Exists);
}

TEST(ProfileFile, GarbageAndHugeFilesReadWithoutHarm) {
    CTempDirectory dir;
    const std::string path = dir.File("g.ini");
    std::string garbage;
    unsigned state = 12345;
    for (int i = 0; i < 10 * 1024 * 1024; ++i) {
        state = state * 1103515245u + 12345u;
        garbage.push_back(static_cast<char>(state >> 24));
    }
    garbage += "\n[Good]\nKey=found\n";
    garbage += "[Long]\nKey=" + std::string(100000, 'x') + "\n";
    WriteText(path, garbage);
    EXPECT_EQ(ReadProfileString("Good", "Key", "", 260, path), "found");
    EXPECT_EQ(ReadProfileString("Long", "Key", "", 260, path), std::string(259, 'x'));
    ASSERT_TRUE(WriteProfileString("Good", "Key", "rewritten", path));
    EXPECT_EQ(ReadProfileString("Good", "Key", "", 260, path), "rewritten");
    EXPECT_EQ(fs::file_size(path), garbage.size() + 4) << "everything else kept";
}

} // namespace

// Files of many sections of one name, and of many names that differ only where a sloppy
// case-insensitive hash would not look ('@' against '`'): each name is found, listed once in
// file order, and a removal takes every copy. (Their cost is measured in bench_file_shapes.)
TEST(ProfileFile, ManyRepeatedAndLookAlikeSectionsReadAndDeleteCorrectly) {
    CTempDirectory dir;
    const std::string path = dir.File("shapes.ini");
    const auto lookAlike = [](int i) {
        std::string name = "L";
        for (int bit = 0; bit < 12; ++bit)
            name += ((i >> bit) & 1) ? '`' : '@';
        return name;
    };
    constexpr int kCount = 4096;
    std::string text;
    std::vector<std::string> listed{"Repeated"};
    for (int i = 0; i < kCount; ++i) {
        text += (i % 2 ? "[REPEATED]\nK=" : "[Repeated]\nK=") + std::to_string(i) + "\n";
        text += "[" + lookAlike(i) + "]\nN=" + std::to_string(i) + "\n";
        listed.push_back(lookAlike(i));
    }
    WriteText(path, text);
    CProfileFile file(path);
    EXPECT_EQ(file.ReadSectionNames(), listed);
    EXPECT_EQ(file.ReadString("repeated", "k", "", 260), "0") << "the first section wins";
    for (int i = 0; i < kCount; i += 97)
        EXPECT_EQ(file.ReadString(lookAlike(i), "N", "", 260), std::to_string(i)) << i;

    ASSERT_TRUE(file.DeleteSection("rePeated"));
    listed.erase(listed.begin());
    CProfileFile again(path);
    EXPECT_EQ(again.ReadSectionNames(), listed);
    EXPECT_EQ(again.ReadString("Repeated", "K", "gone", 260), "gone");
    EXPECT_EQ(ReadText(path).find("epeated"), std::string::npos) << "every copy removed";
}

// A file of more sections than the index takes while it parses (the rest are indexed when
// the parse ends): a name first seen early and repeated late is still one section, the
// first copy wins, a section written afterwards is found, and a removal takes every copy.
// Listing into a list that holds names already replaces them, whether it held more names
// than the file has, fewer, or none.
TEST(ProfileFile, SectionNamesListedIntoAListReplaceWhatItHeld) {
    CTempDirectory dir;
    const std::string path = dir.File("names.ini");
    WriteText(path, "[one]\nk=1\n[Two]\n[ONE]\nk=2\n[three]\n");
    const std::vector<std::string> listed = {"one", "Two", "three"};
    const std::vector<std::vector<std::string>> held = {
        {}, {std::string(300, 'x')}, {"a", "b", "c", "d", "e"}, listed};
    CProfileFile file(path);
    for (const std::vector<std::string>& before : held) {
        std::vector<std::string> names = before;
        file.ReadSectionNames(names);
        EXPECT_EQ(names, listed) << "held " << before.size() << " names";
    }
}

TEST(ProfileFile, ANameRepeatedAcrossAVeryLongFileIsOneSection) {
    CTempDirectory dir;
    const std::string path = dir.File("long.ini");
    constexpr int kCount = 60000;
    std::string text = "[Twice]\nK=early\n";
    std::vector<std::string> listed{"Twice"};
    for (int i = 0; i < kCount; ++i) {
        text += "[S" + std::to_string(i) + "]\nN=" + std::to_string(i) + "\n";
        listed.push_back("S" + std::to_string(i));
    }
    text += "[TWICE]\nK=late\n[s7]\nN=again\n";
    WriteText(path, text);
    CProfileFile file(path);
    EXPECT_EQ(file.ReadSectionNames(), listed);
    EXPECT_EQ(file.ReadString("twice", "K", "", 260), "early");
    EXPECT_EQ(file.ReadString("S7", "N", "", 260), "7");
    EXPECT_EQ(file.ReadString("S59999", "N", "", 260), "59999");
    ASSERT_TRUE(file.WriteString("Added", "K", "v"));
    ASSERT_TRUE(file.DeleteSection("Twice"));
    CProfileFile again(path);
    EXPECT_EQ(again.ReadString("added", "k", "", 260), "v");
    EXPECT_EQ(again.ReadString("Twice", "K", "gone", 260), "gone");
    EXPECT_EQ(ReadText(path).find("late"), std::string::npos) << "every copy removed";
}

// A file that begins with a UTF-8 byte-order mark, as some editors save it: its first
// section is a section, and a rewrite keeps the mark and adds no second one.
TEST(ProfileFile, AByteOrderMarkBeforeTheFirstSectionIsReadPastAndKept) {
    CTempDirectory dir;
    const std::string path = dir.File("bom.sdf");
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"LF", bom + "[SchedulerSetup]\nFileStatus=changes_made\n[Event:a]\nCmdLine=x\n"},
        {"CRLF", bom + "[SchedulerSetup]\r\nFileStatus=changes_made\r\n[Event:a]\r\n"},
        {"blanks after the mark", bom + "  [SchedulerSetup]\nFileStatus=changes_made\n"},
    };
    for (const auto& c : cases) {
        WriteText(path, c.text);
        EXPECT_EQ(ReadProfileSectionNames(path).front(), "SchedulerSetup") << c.what;
        EXPECT_EQ(ReadProfileString("SchedulerSetup", "FileStatus", "", 40, path), "changes_made")
            << c.what;
        ASSERT_TRUE(WriteProfileString("SchedulerSetup", "FileStatus", "CHANGES_SEEN", path))
            << c.what;
        const std::string after = ReadText(path);
        EXPECT_TRUE(after.starts_with(bom)) << c.what;
        EXPECT_EQ(after.find("[SchedulerSetup]"), after.rfind("[SchedulerSetup]")) << c.what;
        EXPECT_NE(after.find("FileStatus=CHANGES_SEEN"), std::string::npos) << c.what;
        EXPECT_EQ(after.find("changes_made"), std::string::npos) << c.what;
    }
    // Only at the start of the file: elsewhere the three bytes are part of the line.
    WriteText(path, "[A]\n" + bom + "[B]\nk=v\n");
    EXPECT_EQ(ReadProfileSectionNames(path), std::vector<std::string>{"A"});
}
