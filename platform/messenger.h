#pragma once

#include <string>
#include <string_view>
#include <vector>

// The stand-in for the network messenger: a short message shown on the recipient's
// terminals. A user name reaches every terminal that user is logged in on (as write(1)
// does); the local computer's name reaches every logged-in terminal (as wall(1) does). The
// terminals come from the login records, which are input: only device files under the
// device directory are ever written, and the text is cleaned of control characters
// (ShownText) so that a message cannot drive a terminal.
class CMessenger {
public:
    // Login records from `loginRecordFile`; terminals under `deviceDirectory`; messages
    // from `computerName`, which is also the name that reaches every terminal.
    CMessenger(std::string loginRecordFile, std::string deviceDirectory, std::string computerName);

    // The messenger of this system: login records from $QX_UTMP_FILE or the system's
    // utmp file, terminals under $QX_DEV_DIR or /dev, the local computer's name.
    static CMessenger FromEnvironment();

    // Shows `text` on every terminal of `recipient` (a user name, or the computer's name for
    // all terminals; both without regard to case). True when at least one terminal took the
    // whole message; false for an unknown recipient, an empty recipient or text, or when no
    // terminal could be written. The banner shows the time `when` (seconds since the epoch:
    // the caller's clock, so that a message of a tick shows the tick's minute), or the
    // precise clock of now.
    bool Send(std::string_view recipient, std::string_view text, long long when) const;
    bool Send(std::string_view recipient, std::string_view text) const;

    // The terminal lines (device names under the device directory, "pts/3") that
    // `recipient` reaches now, in login-record order, duplicates removed.
    std::vector<std::string> TerminalsOf(std::string_view recipient) const;

    const std::string& LoginRecordFile() const { return LoginRecords; }

private:
    std::string LoginRecords;
    std::string DeviceDirectory;
    std::string Computer;
};
