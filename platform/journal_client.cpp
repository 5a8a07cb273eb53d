/*
 * Reports whether the systemd journal socket exists and can take records, and sends one record of
 * NAME=value fields through sd_journal_sendv.
 */
#include "journal_client.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <systemd/sd-journal.h>

#include <cstdlib>

namespace {
constexpr const char* kJournalSocket = "/run/systemd/journal/socket";
}

bool JournalAvailable() {
    // A relocated system log turns the journal off, even when its socket exists.
    if (std::getenv("QX_SYSLOG_SOCKET") != nullptr)
        return false;
    struct stat st {};
    return ::stat(kJournalSocket, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool SendJournalRecord(const std::vector<std::string>& fields) {
    std::vector<iovec> parts;
    parts.reserve(fields.size());
    for (const std::string& field : fields)
        parts.push_back(iovec{const_cast<char*>(field.data()), field.size()});
    return sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) == 0;
}
