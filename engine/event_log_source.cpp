/*
 * Turns the engine's numbered events into one-line text records and sends them to the system log
 * through a syslog client; run records go to the journal as structured fields when it is there,
 * else as text. Severity comes from the top two bits of the identifier and the message text from
 * its full value. All sending, the last error, the echo switch and the unreachable notice share
 * one mutex, so records from several threads keep Error and the console lines consistent. Records
 * that could not be sent, and every record while echo is on, are printed on the console.
 */
#include "event_log_source.h"

#include "clock.h"
#include "terminal_text.h"
#include "journal_client.h"

#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

// The account the engine runs under, by name, or its number when it has no name.
std::string CurrentUserName() {
    // The 1024-byte buffer holds the looked-up entry's strings; a lookup that fails or does not
    // fit falls back to the numeric id.
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    const uid_t uid = geteuid();
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return std::to_string(uid);
}

const char* TypeName(EventLogType type) {
    switch (type) {
    case EventLogType::Error:
        return "error";
    case EventLogType::Warning:
        return "warning";
    case EventLogType::Information:
        return "information";
    }
    // Reached only for a value outside the three enumerators.
    return "information";
}

// A missing insertion reads as empty, so a short or empty vector never indexes past its end.
std::string Insertion(const std::vector<std::string>& strings, std::size_t index) {
    return index < strings.size() ? strings[index] : std::string();
}

// A reason as a sentence of its own.
std::string Capitalised(std::string text) {
    // Only an ASCII lower-case first letter is raised: "key Start is bad" becomes "Key Start is
    // bad".
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

} // namespace

// The two high bits choose the type: 3 is error, 2 warning, 1 and 0 information, so 0xC0000005 is
// an error.
EventLogType EventTypeOf(std::uint32_t identifier) {
    switch (identifier >> 30) {
    case 3:
        return EventLogType::Error;
    case 2:
        return EventLogType::Warning;
    default:
        return EventLogType::Information;
    }
}

std::string EventLogMessage(std::uint32_t identifier, std::uint16_t category,
                            const std::vector<std::string>& strings, const std::string& user) {
    // Only the low 16 bits are shown as the event number, so 0x400003E9 appears as 1001.
    const unsigned code = identifier & 0xFFFF;
    std::string text;
    // Matching is on the full identifier, so a number with the right low bits but other severity
    // bits falls to the default text.
    switch (identifier) {
    case kEventTimerFailed:
        text = "The minute timer could not be created; the scheduler has stopped.";
        break;
    case kEventSchedulerStarted:
        // The engine says when the schedule could not be loaded at the start.
        text = Insertion(strings, 0).empty()
                   ? "The scheduler has loaded the schedule and started its timer."
                   : "The scheduler has started its timer; " + Insertion(strings, 0) + ".";
        break;
    case kEventInvalidEvent:
        text = "Event \"" + Insertion(strings, 0) +
               "\" of the schedule file is not a valid event and was skipped.";
        // The engine names the key and value it could not read.
        if (!Insertion(strings, 1).empty())
            text += " " + Capitalised(Insertion(strings, 1)) + ".";
        break;
    case kEventScheduleUnreadable:
        text = "The schedule file could not be opened.";
        // The engine names the reason when it has one (a file that root must not trust).
        if (!Insertion(strings, 0).empty())
            text += " " + Capitalised(Insertion(strings, 0)) + ".";
        break;
    case kEventSchedulerStopped:
        text = "The scheduler has stopped.";
        break;
    case kEventSelfTestFailed:
        text = "The program file failed its self-test; the scheduler does not start.";
        break;
    case kEventResourceLibraryMissing:
        text = "The resource library " + Insertion(strings, 0) +
               " could not be loaded; the scheduler does not start.";
        if (!Insertion(strings, 1).empty())
            text += " " + Capitalised(Insertion(strings, 1)) + ".";
        break;
    // Unknown identifiers still carry their insertion strings, each in quotes.
    default:
        text = "Event with insertion strings:";
        for (const std::string& inserted : strings)
            text += " \"" + inserted + "\"";
        break;
    }
    return "Event " + std::to_string(code) + " (" + TypeName(EventTypeOf(identifier)) +
           ", category " + std::to_string(category) + ", user " + user + "): " + text;
}

CEventLogSource::CEventLogSource(std::string sourceName, std::uint16_t defaultCategory,
                                 std::FILE* console)
    : Name(std::move(sourceName)), Category(defaultCategory), User(CurrentUserName()),
      Client(Name, kSyslogFacilityDaemon), Console(console) {}

void CEventLogSource::EchoToConsole(bool echo) {
    std::lock_guard<std::mutex> guard(Lock);
    Echo = echo;
}

bool CEventLogSource::Report(std::uint32_t identifier, std::uint16_t category,
                             const std::vector<std::string>& strings) {
    // Category 0 means the source's default category.
    const std::uint16_t used = category == 0 ? Category : category;
    SyslogSeverity severity = SyslogSeverity::Information;
    switch (EventTypeOf(identifier)) {
    case EventLogType::Error:
        severity = SyslogSeverity::Error;
        break;
    case EventLogType::Warning:
        severity = SyslogSeverity::Warning;
        break;
    case EventLogType::Information:
        severity = SyslogSeverity::Information;
        break;
    }
    // The text is built before the lock is taken; only sending and the error update run under it.
    const std::string message = EventLogMessage(identifier, used, strings, User);
    std::lock_guard<std::mutex> guard(Lock);
    const bool sent = Client.Send(severity, message, CurrentTime());
    // A successful send clears Error, so LastError reports only the latest record.
    Error = sent ? 0 : Client.LastError();
    Echoed(sent, message);
    return sent;
}

bool CEventLogSource::ReportRun(SyslogSeverity severity, const std::string& message,
                                std::vector<std::string> fields) {
    std::lock_guard<std::mutex> guard(Lock);
    bool sent = false;
    // The caller's fields are taken by value, so the standard fields are appended to this copy
    // only.
    if (JournalAvailable()) {
        fields.push_back("MESSAGE=" + message);
        // PRIORITY carries the integer value of the severity enumerator.
        fields.push_back("PRIORITY=" + std::to_string(static_cast<int>(severity)));
        fields.push_back("SYSLOG_IDENTIFIER=" + Name);
        fields.push_back("SYSLOG_FACILITY=" + std::to_string(kSyslogFacilityDaemon));
        sent = SendJournalRecord(fields);
    }
    // Where the journal is not there or refused the record: the text, as every record.
    if (!sent) {
        // A record the journal refused or could not take is sent as plain text, its fields
        // dropped.
        sent = Client.Send(severity, message);
        Error = sent ? 0 : Client.LastError();
    }
    Echoed(sent, message);
    return sent;
}

// Both callers hold Lock here, which guards Error and SaidUnreachable.
void CEventLogSource::Echoed(bool sent, const std::string& message) {
    if (Console == nullptr)
        return;
    // The notice about an unreachable log is printed once; nothing here clears SaidUnreachable
    // again.
    if (!sent && !SaidUnreachable) {
        std::fprintf(Console,
                     "%s: the system log at %s cannot be reached (%s); its records go to "
                     "standard error.\n",
                     Name.c_str(), Client.SocketPath().c_str(), std::strerror(Error));
        SaidUnreachable = true;
    }
    // An unsent record is printed even with echo off, so it is not lost.
    if (Echo || !sent) {
        // Insertion strings are schedule text (event names, values read from the file).
        std::fprintf(Console, "%s: %s\n", Name.c_str(), ShownText(message).c_str());
        std::fflush(Console);
    }
}

int CEventLogSource::LastError() const {
    // Error is written under the same lock by the reporting threads.
    std::lock_guard<std::mutex> guard(Lock);
    return Error;
}
