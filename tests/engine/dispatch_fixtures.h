#pragma once

// Small fixtures for the engine's dispatch and action tests: a temporary directory, a
// pseudo-terminal listed in a login-record file of the test's own, and scripts.

#include "environment_guard.h"
#include "test_files.h"
#include "test_terminal.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utmpx.h>
#include <vector>

namespace qx_test {

// A shell script that appends its arguments and QX_SHOW to `record`, one line per run.
inline void WriteRecorderScript(const fs::path& script, const fs::path& record) {
    WriteText(script,
              "#!/bin/sh\necho \"$* show=$QX_SHOW dir=$(pwd)\" >> '" + record.string() + "'\n");
    fs::permissions(script, fs::perms(0755));
}

// A login-record file listing `user` on `line`.
inline void WriteLoginRecord(const fs::path& file, const std::string& user,
                             const std::string& line) {
    utmpx record{};
    record.ut_type = USER_PROCESS;
    record.ut_pid = getpid();
    std::strncpy(record.ut_user, user.c_str(), sizeof record.ut_user);
    std::strncpy(record.ut_line, line.c_str(), sizeof record.ut_line);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
}

} // namespace qx_test
