#pragma once

#include <string>
#include <string_view>

// Severities of the system log, as the syslog protocol numbers them.
enum class SyslogSeverity : int { Error = 3, Warning = 4, Information = 6 };

// The facility of a system service in the syslog protocol ("daemon").
inline constexpr int kSyslogFacilityDaemon = 3;

// A writer of the system log: one datagram per record to the local log socket, in the
// traditional local format "<PRI>Mmm dd hh:mm:ss ident[pid]: message". The socket is /dev/log,
// or the path in $QX_SYSLOG_SOCKET (so tests bind their own). Writing never blocks the caller
// for long and never fails loudly: the error is kept for whoever wants to know.
class CSyslogClient {
public:
    // `socketPath` empty: $QX_SYSLOG_SOCKET when set, else /dev/log.
    CSyslogClient(std::string ident, int facility, std::string socketPath = {});
    ~CSyslogClient();
    CSyslogClient(const CSyslogClient&) = delete;
    CSyslogClient& operator=(const CSyslogClient&) = delete;

    // Sends one record stamped with `time` (seconds since the epoch; the caller's clock, so
    // that a record of a tick carries the tick's minute), or with the precise clock of now.
    // Control characters in `message` are written as '?' so that a record is always one
    // line. False when the log socket does not take it.
    bool Send(SyslogSeverity severity, std::string_view message, long long time);
    bool Send(SyslogSeverity severity, std::string_view message);

    // The system error of the last failed Send, 0 after a success.
    int LastError() const { return Error; }
    const std::string& SocketPath() const { return Path; }

private:
    std::string Ident;
    int Facility;
    std::string Path;
    int Descriptor = -1;
    int Error = 0;
};

// The record a CSyslogClient sends, without the socket: exposed so its form can be checked.
// `time` is seconds since the epoch, shown in local time with English month abbreviations.
std::string FormatSyslogRecord(int facility, SyslogSeverity severity, std::string_view ident,
                               long pid, long long time, std::string_view message);
