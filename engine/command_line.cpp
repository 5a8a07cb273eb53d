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

bool HelpRequested(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string word = UpperCase(arguments[i]);
        if (word == "--HELP" || word == "-HELP" || word == "-H" || word == "-?")
            return true;
    }
    return false;
}

std::string UsageText(const std::string& windowsDirectory) {
    static constexpr const char* kSwitches =
        "Usage: qxschnts [-install [-autostart] | -remove | /!ivn | -demo | --help]\n"
        "\n"
        "The Quorvex Scheduler engine. Without a switch it runs the schedule in the\n"
        "foreground, waking on every whole minute; Ctrl+C stops it.\n"
        "\n"
        "  -install     install the engine as a systemd service (a user service for a\n"
        "               user other than root); with no systemd running, record it in the\n"
        "               RunServices value of the registry store instead\n"
        "  -autostart   with -install: enable the service and start it at once\n"
        "  -remove      stop and remove the service; wins over -install\n"
        "  /!ivn        print the version lines\n"
        "  -demo        in the foreground: first add a demo event that starts /bin/true\n"
        "               every minute and logs each run (once; other events are kept),\n"
        "               then run; delete the event in the editor to stop it\n"
        "  -h, --help, -?  print this text\n"
        "Switches are found anywhere in the command line, in any case; -demo and the\n"
        "help words only as whole words (--demo and --help work too).\n"
        "\n"
        "Files:\n";
    static constexpr const char* kWhere =
        "The directory is $QX_WINDIR when set, else /var/lib/quorvex for root and\n"
        "~/.local/share/quorvex for other users. Problems go to the system log and, in\n"
        "the foreground, to standard error. See qxschnts(8).\n";
    std::string text = kSwitches;
    text +=
        "  " + windowsDirectory + "/qx_sched.sdf\n      the schedule file (see qx_sched.sdf(5))\n";
    text += "  " + windowsDirectory +
            "/qx_sched.log\n      the run log, unless the schedule file's LogFile names another\n";
    return text + kWhere;
}
