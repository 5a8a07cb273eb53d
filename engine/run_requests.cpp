/*
 * Carries Run Now requests from a command to the running engine through files in the schedule
 * file's directory. SendRunRequest makes a uniquely named request file, writes the event's name
 * and closes it. CRunRequests watches the directory with inotify, on its Server thread, for files
 * closed after writing or moved in. Take checks each request, reads it, removes it and passes the
 * name to Run. At construction, requests older than the engine lock file are removed and newer
 * ones are queued to be taken first. The destructor wakes the thread through the eventfd and joins
 * it.
 */
#include "run_requests.h"

#include "companion_files.h"
#include "schedule_file.h"
#include "write_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The longest request taken: an event's name fits many times over.
constexpr std::size_t kRequestLimit = 4096;

// For a schedule file "qx_sched.sdf", requests are named "qx_sched.sdf.runreq.<n>".
std::string RequestPrefix(const std::string& scheduleName) {
    return scheduleName + ".runreq.";
}

// The comparison is strict, so a request stamped in the same instant as the engine lock counts as
// made after it and is served.
bool IsBefore(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

bool SendRunRequest(const std::string& schedulePath, const std::string& eventName,
                    std::string& error) {
    const CFileDirectory directory(schedulePath);
    if (!directory.IsValid()) {
        error = directory.Error;
        return false;
    }
    const std::string prefix = RequestPrefix(directory.FileName());
    // O_EXCL turns a name already taken into EEXIST, and the loop retries with a new number, up to
    // 16 times. When getrandom fails, the fallback pid*31+attempt still changes on each attempt.
    for (int attempt = 0; attempt < 16; ++attempt) {
        unsigned number = 0;
        if (::getrandom(&number, sizeof number, 0) != sizeof number)
            number = static_cast<unsigned>(::getpid()) * 31u + static_cast<unsigned>(attempt);
        const std::string name = prefix + std::to_string(number);
        const int fd =
            ::openat(directory.Descriptor(), name.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = directory.Path() + ": " + std::strerror(errno);
            return false;
        }
        const bool written = WriteAll(fd, eventName + "\n");
        // errno is saved before close, which may overwrite it.
        const int writeError = errno;
        ::close(fd); // the engine acts on this close
        if (!written) {
            ::unlinkat(directory.Descriptor(), name.c_str(), 0);
            error = name + ": " + std::strerror(writeError);
        }
        return written;
    }
    error = "no free name for a request beside " + schedulePath;
    return false;
}

bool ReadScheduledEvent(const std::string& schedulePath, const std::string& eventName,
                        CScheduleEvent& event, std::string& error) {
    CScheduleFile file;
    if (file.OpenFile(schedulePath) != ScheduleOpen::Opened) {
        error = file.Failure();
        return false;
    }
    // A name that is not free is the name of an existing event; Close runs on every path once the
    // file has opened.
    const bool known = !file.IsNameFree(eventName);
    const bool read = known && file.ReadEvent(eventName, event);
    if (!known)
        error = "the schedule " + schedulePath + " has no event \"" + eventName + "\"";
    else if (!read)
        error = "event \"" + eventName + "\" cannot be read: " + RejectionText(file.Rejection);
    file.Close();
    return read;
}

CRunRequests::CRunRequests(const std::string& schedulePath,
                           std::function<void(const std::string&)> run)
    : SchedulePath(schedulePath), Run(std::move(run)) {
    const CFileDirectory directory(schedulePath);
    if (!directory.IsValid())
        return;
    Prefix = RequestPrefix(directory.FileName());
    // The dup keeps the directory open after `directory` goes out of scope.
    Directory = ::dup(directory.Descriptor());
    Watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    Wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const std::string self = "/proc/self/fd/" + std::to_string(Directory);
    if (Directory < 0 || Watch < 0 || Wake < 0 ||
        ::inotify_add_watch(Watch, self.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        // On any failure Watch is -1, so IsWatching is false. Directory and Wake may still be
        // open; the destructor closes them.
        if (Watch >= 0)
            ::close(Watch);
        Watch = -1;
        return;
    }
    // Requests from before this engine took the schedule file (its engine lock, written when
    // taken) are stale: they were made for an engine that has gone. One made since then was
    // made for this engine, which others could see running from that moment: it is served.
    struct stat taken {};
    // Without the lock file's time (known false), every listed request goes to the else branch and
    // is removed.
    const bool known =
        ::fstatat(Directory, (directory.FileName() + CEngineLock::kEngineSuffix).c_str(), &taken,
                  AT_SYMLINK_NOFOLLOW) == 0;
    std::vector<std::string> pending;
    // The listing gets its own dup because closedir closes the descriptor it was given.
    if (DIR* listing = ::fdopendir(::dup(Directory))) {
        while (const dirent* entry = ::readdir(listing)) {
            if (!std::string_view(entry->d_name).starts_with(Prefix))
                continue;
            struct stat made {};
            if (known && ::fstatat(Directory, entry->d_name, &made, AT_SYMLINK_NOFOLLOW) == 0 &&
                !IsBefore(made.st_mtim, taken.st_mtim))
                pending.emplace_back(entry->d_name);
            else
                ::unlinkat(Directory, entry->d_name, 0);
        }
        ::closedir(listing);
    }
    // The watch is added before the listing, so a request may appear both in pending and as an
    // event. The second Take then fails to open the removed file and returns.
    Server = std::thread([this, pending = std::move(pending)] {
        for (const std::string& name : pending)
            Take(name);
        Serve();
    });
}

CRunRequests::~CRunRequests() {
    // Server is joinable only when setup succeeded. Writing 1 to the eventfd makes Wake readable
    // and ends Serve.
    if (Server.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t woken = ::write(Wake, &one, sizeof one);
        Server.join();
    }
    for (const int fd : {Watch, Wake, Directory})
        if (fd >= 0)
            ::close(fd);
}

void CRunRequests::Serve() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        pollfd waits[2] = {{Wake, POLLIN, 0}, {Watch, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Wake is checked first, so inotify events pending at stop are dropped.
        if ((waits[0].revents & POLLIN) != 0)
            return;
        const ssize_t got = ::read(Watch, buffer, sizeof buffer);
        // Each inotify event is a header followed by `len` name bytes, padded with NULs. An event
        // with len 0 names no file and is skipped.
        for (ssize_t at = 0; got > 0 && at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string_view(event->name).starts_with(Prefix))
                Take(event->name);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void CRunRequests::Take(const std::string& name) {
    const int fd =
        ::openat(Directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return; // taken already, or not a file
    struct stat st {};
    char text[kRequestLimit + 1] = {};
    // Taken only when the file is regular, has a single link, is owned by this effective user, is
    // not writable by group or others, and holds at most kRequestLimit bytes.
    const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                      st.st_uid == ::geteuid() && (st.st_mode & 022) == 0 &&
                      static_cast<std::size_t>(st.st_size) <= kRequestLimit;
    const ssize_t got = ours ? ::read(fd, text, kRequestLimit) : -1;
    ::close(fd);
    // Removed whoever made it: a request is answered once, or not at all.
    ::unlinkat(Directory, name.c_str(), 0);
    // A request that is refused, empty or unreadable has already been removed, and nothing runs.
    if (got <= 0)
        return;
    std::string eventName(text, static_cast<std::size_t>(got));
    // Trailing CR and LF are stripped, so "Nightly backup\r\n" becomes "Nightly backup". A name
    // that still holds a newline is not run.
    while (!eventName.empty() && (eventName.back() == '\n' || eventName.back() == '\r'))
        eventName.pop_back();
    if (!eventName.empty() && eventName.find('\n') == std::string::npos && Run)
        Run(eventName);
}
