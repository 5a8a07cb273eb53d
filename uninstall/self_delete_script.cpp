/*
 * Builds the sh text that deletes the uninstaller after it ends and writes it to a new executable
 * file; every path passes through QuoteForShell before it goes into the script.
 */
#include "self_delete_script.h"

#include "write_all.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string QuoteForShell(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // For example, it's becomes 'it'\''s': the quote is closed, an escaped quote follows, and
        // the quote is opened again.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(c);
    }
    return quoted + "'";
}

std::string SelfDeleteScriptText(const std::string& programPath, const std::string& directory,
                                 const std::string& scriptPath, bool deleteDirectory) {
    const std::string program = QuoteForShell(programPath);
    std::string text = "#!/bin/sh\n";
    text += "# The uninstaller's last step: its own file, the toolkit directory, this script.\n";
    text += "tries=0\n";
    // A failed rm, or a file that is still there, counts as one try; after the 60th try the loop
    // breaks and the script goes on to the next lines.
    text += "until rm -f -- " + program + " && [ ! -e " + program + " ]; do\n";
    text += "    tries=$((tries + 1))\n";
    text += "    [ \"$tries\" -ge 60 ] && break\n";
    text += "    sleep 1\n";
    text += "done\n";
    text += std::string(deleteDirectory ? "" : "# ") + "rmdir -- " + QuoteForShell(directory) +
            " 2>/dev/null\n";
    text += "rm -f -- " + QuoteForShell(scriptPath) + "\n";
    return text;
}

int WriteSelfDeleteScript(const std::string& path, const std::string& text) {
    // Removing the old file first lets O_EXCL succeed; ENOENT only means nothing was there.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return errno;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, text) ? 0 : errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    // On any failure the partly written file is removed, so no half script is left behind.
    if (error != 0)
        unlink(path.c_str());
    return error;
}
