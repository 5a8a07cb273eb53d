#include "command_line.h"

#include "program_digest.h"

#include <algorithm>

namespace {
constexpr std::size_t kCommandLineField = 260;
}

std::string ReadProcessCommandLine() {
    const std::optional<std::string> raw = ReadWholeFile("/proc/self/cmdline");
    if (!raw)
        return {};
    std::string line = *raw;
    // Arguments are separated (and ended) by NUL bytes.
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    std::replace(line.begin(), line.end(), '\0', ' ');
    return line;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

CCommandSwitches FindSwitches(std::string_view commandLine) {
    const std::string upper = UpperCase(commandLine);
    CCommandSwitches switches;
    switches.Install = upper.find("-INSTALL") != std::string::npos;
    switches.Remove = upper.find("-REMOVE") != std::string::npos;
    switches.AutoStart = upper.find("-AUTOSTART") != std::string::npos;
    switches.Version = upper.find("/!IVN") != std::string::npos;
    return switches;
}

std::string CommandLineCopy(std::string_view commandLine) {
    return UpperCase(commandLine.substr(0, std::min(commandLine.size(), kCommandLineField - 1)));
}
