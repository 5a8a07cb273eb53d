#pragma once

#include "schedule_event.h"

#include <functional>
#include <string>
#include <thread>

// Run Now: a request that the running engine run one event at once. The request is a small
// file "<schedule file name>.runreq.<n>" in the schedule file's directory holding the event's
// name; the engine sees it close (inotify), reads it, removes it and runs the event. Only a
// user who may change the schedule can ask: making a file there takes the same rights as
// replacing the schedule file, the engine refuses a directory that others could write (as
// root, one not owned by root), and it takes only requests that its own user made.

// Asks the engine that runs the schedule file at `schedulePath` to run `eventName` now.
// False, with the reason in `error`, when the request cannot be made.
bool SendRunRequest(const std::string& schedulePath, const std::string& eventName,
                    std::string& error);

// Reads the event `eventName` from the schedule file at `schedulePath` as the engine's minute
// pass reads it (the file's handshake; a file that root must not trust is refused). False
// with the reason in `error`.
bool ReadScheduledEvent(const std::string& schedulePath, const std::string& eventName,
                        CScheduleEvent& event, std::string& error);

// The engine's side: watches the schedule file's directory and hands the name of each
// request to `run`, on a thread of its own. Requests left from before the engine took the
// schedule file are removed unanswered: they were not meant for a moment this late.
class CRunRequests {
public:
    CRunRequests(const std::string& schedulePath, std::function<void(const std::string&)> run);
    ~CRunRequests();
    CRunRequests(const CRunRequests&) = delete;
    CRunRequests& operator=(const CRunRequests&) = delete;

    // Requests are watched for.
    bool IsWatching() const { return Watch >= 0; }

private:
    void Serve();
    // Reads, removes and hands on the request `name` when it is one this engine takes.
    void Take(const std::string& name);

    std::string SchedulePath;
    std::string Prefix;
    std::function<void(const std::string&)> Run;
    int Directory = -1;
    int Watch = -1;
    int Wake = -1;
    std::thread Server;
};
