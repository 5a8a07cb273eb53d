#pragma once

// A time zone of the test's own: zic source text compiled into a private temporary
// directory, for clock changes that no zone of the system's database has, or that a test
// should not rely on the database to keep.

#include "test_files.h"

#include <cstdlib>
#include <string>

namespace qx_test {

class CCompiledZone {
public:
    // Compiles `source` (zic's input format), which defines the zone `name`.
    CCompiledZone(const std::string& name, const std::string& source) {
        const fs::path input = Dir.Path / "zone.txt";
        WriteText(input, source);
        // zic lives in the system's directories, which a user's PATH may lack.
        std::string zic = "zic";
        for (const char* candidate : {"/usr/sbin/zic", "/sbin/zic", "/usr/bin/zic"})
            if (fs::exists(candidate))
                zic = candidate;
        const std::string command =
            zic + " -d '" + Dir.Path.string() + "' '" + input.string() + "'";
        if (std::system(command.c_str()) == 0 && fs::exists(Dir.Path / name))
            Path = (Dir.Path / name).string();
    }

    // The value of TZ that selects the zone (its file's absolute path); empty when it could
    // not be compiled.
    std::string Path;

private:
    CTempDirectory Dir;
};

} // namespace qx_test
