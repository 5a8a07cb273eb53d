#pragma once

// A private directory for the files a fuzz target writes, made once per run under the
// temporary directory ($TMPDIR; the fuzz script points it at memory where it can, since the
// rewrites flush to the disk) and removed with everything in it when the run ends.

#include <cstdlib>
#include <filesystem>
#include <string>

inline const std::string& FuzzDirectory() {
    static const std::string directory = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx_fuzz_XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    static const int removedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(FuzzDirectory(), ignored);
    });
    (void)removedAtExit;
    return directory;
}
