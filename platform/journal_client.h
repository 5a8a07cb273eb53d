#pragma once

#include <string>
#include <vector>

// The systemd journal, where it runs: records with fields of their own ("QX_EVENT=Daily
// scan"), so that they can be asked for by field (journalctl QX_EVENT=...). Where it does
// not run, or while the system log is relocated ($QX_SYSLOG_SOCKET, as tests do), callers
// write plain syslog text instead.

// The journal takes records: its socket is there and the system log is not relocated.
bool JournalAvailable();

// Sends one record made of "NAME=value" fields (MESSAGE= and PRIORITY= among them). A value
// may hold any bytes, line breaks included. False when the journal did not take it.
bool SendJournalRecord(const std::vector<std::string>& fields);
