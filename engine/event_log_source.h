#pragma once

#include "syslog_client.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// The engine's own life events, as their identifiers carry them: the two top bits are the
// severity, the low 16 bits the event code.
inline constexpr std::uint32_t kEventTimerFailed = 0xC00003E8;      // 1000, error
inline constexpr std::uint32_t kEventSchedulerStarted = 0x400003E9; // 1001, information
inline constexpr std::uint32_t kEventInvalidEvent = 0x800003EA;     // 1002, warning; the name
inline constexpr std::uint32_t kEventScheduleUnreadable =
    0xC00003EB; // 1003, error; a reason, when known
inline constexpr std::uint32_t kEventSchedulerStopped = 0x400003EC; // 1004, information
inline constexpr std::uint32_t kEventSelfTestFailed = 0xC00003ED;   // 1005, error
// 1006, error; the library's file name and why it could not be loaded
inline constexpr std::uint32_t kEventResourceLibraryMissing = 0xC00003EE;

// The insertion string of event 1001 when the first load of the schedule failed.
inline constexpr const char* kNotLoadedYet =
    "the schedule is not loaded: it is tried again at every whole minute";

// What kind of entry an identifier makes.
enum class EventLogType { Error = 1, Warning = 2, Information = 4 };

// Both severity bits: error; the upper one alone: warning; otherwise information.
EventLogType EventTypeOf(std::uint32_t identifier);

// The text of one entry: the event code, its type, category and user, and the message of
// the code with the insertion strings put in. Codes the engine does not know list their
// insertion strings.
std::string EventLogMessage(std::uint32_t identifier, std::uint16_t category,
                            const std::vector<std::string>& strings, const std::string& user);

// The engine's source in the system log: entries go to syslog under the source's name as
// ident, facility daemon, with the severity of the identifier. In the console every entry is
// also written to the console, so a problem is seen where the engine was started. When the
// system log cannot be reached (no log daemon, as in many containers) the source says so
// once on the console and writes the entries there instead of losing them; the error stays
// in the object for whoever asks. Reports may come from any thread.
class CEventLogSource {
public:
    // `console` is where records are echoed (EchoToConsole) and where they go while the
    // system log cannot be reached.
    CEventLogSource(std::string sourceName, std::uint16_t defaultCategory,
                    std::FILE* console = stderr);
    CEventLogSource(const CEventLogSource&) = delete;
    CEventLogSource& operator=(const CEventLogSource&) = delete;

    // Writes one entry; a category of 0 means the default one. True when it was written.
    bool Report(std::uint32_t identifier, std::uint16_t category = 0,
                const std::vector<std::string>& strings = {});

    // Writes the record of one finished run: to the journal with `fields` (NAME=value, the
    // message and priority added here) where it runs, else `message` as syslog text under the
    // source's name. Echoed to the console as every entry is. True when it was written.
    bool ReportRun(SyslogSeverity severity, const std::string& message,
                   std::vector<std::string> fields);

    // Every entry also goes to the console (the engine runs in one); off under the service
    // manager, whose journal already receives the system log.
    void EchoToConsole(bool echo);

    int LastError() const;
    std::uint16_t DefaultCategory() const { return Category; }
    const std::string& SourceName() const { return Name; }

private:
    // Writes `message` to the console as the entries' echo and fallback ask. Lock held.
    void Echoed(bool sent, const std::string& message);

    std::string Name;
    std::uint16_t Category;
    std::string User;
    mutable std::mutex Lock;
    CSyslogClient Client;
    int Error = 0;
    std::FILE* Console;
    bool Echo = false;
    bool SaidUnreachable = false;
};
