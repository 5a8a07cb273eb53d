#pragma once

#include <string>

// Replaces the file `to` with a copy of `from` so that `to` is never left half-written, by
// the rules of file_replace.h: the copy goes to a new temporary file ".<name>.XXXXXX" in the
// directory of `to` (reached without following planted links, and judged), is flushed to the
// disk and then renamed over `to`, keeping the mode and, where permitted, the owner of the
// file it replaces (a new file gets NewScheduleFileMode less the umask). A link at `to` is
// replaced, never written through. A `from` that this user may not trust (see
// OpenTrustedFile) is refused with the reason. On failure `to` is as it was, the temporary file is
// gone, and `error` says why in the system's words. A `to` that exists but may not be written is
// refused, even where its directory would allow the rename.
bool ReplaceFileWithCopy(const std::string& from, const std::string& to, std::string& error);

// True when a regular file exists at `path`.
bool FileExists(const std::string& path);
// True when the file exists and either has no write permission at all or this user may
// not write it.
bool IsReadOnlyFile(const std::string& path);
