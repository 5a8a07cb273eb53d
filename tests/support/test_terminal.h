#pragma once

// A pseudo-terminal of the test's own, for messages sent to a user's terminal.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace qx_test {

// A pseudo-terminal of the test's own, in raw mode, read from its master side.
class CTestTerminal {
public:
    CTestTerminal() {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0)
            return;
        Path = ptsname(Master);
        Slave = open(Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        if (tcgetattr(Slave, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(Slave, TCSANOW, &settings);
        }
    }
    ~CTestTerminal() {
        if (Slave >= 0)
            close(Slave);
        if (Master >= 0)
            close(Master);
    }
    CTestTerminal(const CTestTerminal&) = delete;
    CTestTerminal& operator=(const CTestTerminal&) = delete;

    // "pts/<n>", as a login record names the terminal.
    std::string Line() const { return Path.substr(std::string("/dev/").size()); }

    // What has arrived; waits up to five seconds for the first bytes when `expect`.
    std::string Read(bool expect) const {
        std::string text;
        pollfd wait{Master, POLLIN, 0};
        if (poll(&wait, 1, expect ? 5000 : 0) <= 0)
            return text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(Master, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        return text;
    }

    int Master = -1;
    int Slave = -1;
    std::string Path;
};

} // namespace qx_test
