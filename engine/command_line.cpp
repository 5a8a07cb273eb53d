/*
 * Parses the engine's switches from one table. Each CSwitchRule names a switch, the
 * CCommandSwitches flag it sets and the string field its argument fills, both by pointer to
 * member. The usage text is printed from the same table, in its order. ParseCommandLine walks the
 * words after the program name, finds each rule through FindRule, and stops with a Refusal at the
 * first word it cannot take. ReadProcessCommandLine and CommandLineCopy build the upper-cased,
 * length-limited copy of the raw command line.
 */
#include "command_line.h"

#include "program_digest.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kCommandLineField = 260;

// How a switch takes the word after it; Optional decides by asking FindRule whether that word is a
// switch.
enum class SwitchArgument {
    None,
    Required, // the next word, whatever it is
    Optional, // the next word unless it is a switch itself
};

// One switch: the names it answers to, where its result goes, and what the usage says of it.
// Adding a switch is adding a line here and a field to CCommandSwitches.
struct CSwitchRule {
    // Upper case, without the leading "-", "--" or "/"; unused places are null.
    std::array<const char*, 3> Names;
    // Set to true when the switch is seen; Value stays null for switches that take no argument.
    bool CCommandSwitches::*Given;
    SwitchArgument Argument = SwitchArgument::None;
    std::string CCommandSwitches::*Value = nullptr;
    // The usage's left column, and what the switch does (lines end with '\n').
    const char* Shown = "";
    const char* Description = "";
    // A command of its own: refused together with any other switch.
    bool Alone = false;
};

// The order here is the usage's order; Names places left out are null because the rest of the
// array is zero-initialized.
const CSwitchRule kSwitchRules[] = {
    {{"INSTALL"},
     &CCommandSwitches::Install,
     SwitchArgument::None,
     nullptr,
     "-install",
     "install the engine as a systemd service (a user service for a\n"
     "user other than root); with no systemd running, record it in the\n"
     "RunServices value of the registry store instead\n"},
    {{"AUTOSTART"},
     &CCommandSwitches::AutoStart,
     SwitchArgument::None,
     nullptr,
     "-autostart",
     "with -install: enable the service and start it at once\n"},
    {{"REMOVE"},
     &CCommandSwitches::Remove,
     SwitchArgument::None,
     nullptr,
     "-remove",
     "stop and remove the service; wins over -install\n"},
    {{"!IVN"},
     &CCommandSwitches::Version,
     SwitchArgument::None,
     nullptr,
     "/!ivn",
     "print the version lines\n"},
    {{"DEMO"},
     &CCommandSwitches::Demo,
     SwitchArgument::None,
     nullptr,
     "-demo",
     "in the foreground: first add a demo event that starts /bin/true\n"
     "every minute and logs each run (once; other events are kept),\n"
     "then run; delete the event in the editor to stop it\n"},
    {{"CHECK"},
     &CCommandSwitches::Check,
     SwitchArgument::Required,
     &CCommandSwitches::CheckFile,
     "-check FILE",
     "report every problem of the schedule file FILE (- for standard\n"
     "input) with its line, as the engine would read it, and what it\n"
     "would take but is most likely a mistake; exit status 0 when\n"
     "there is nothing to say, 1 for errors, 3 for warnings only\n",
     true},
    {{"REPLACE"},
     &CCommandSwitches::Replace,
     SwitchArgument::Required,
     &CCommandSwitches::ReplaceFile,
     "-replace FILE",
     "check FILE as -check does and, when it has no errors, put it in\n"
     "place of the schedule file under its lock, marked CHANGES_MADE:\n"
     "a running engine loads it at the next whole minute\n",
     true},
    {{"EDIT"},
     &CCommandSwitches::Edit,
     SwitchArgument::None,
     nullptr,
     "-edit",
     "edit a copy of the schedule file with $VISUAL or $EDITOR (else\n"
     "vi), check it, and put it in place as -replace does\n",
     true},
    {{"HISTORY"},
     &CCommandSwitches::History,
     SwitchArgument::Optional,
     &CCommandSwitches::HistoryEvent,
     "-history [NAME]",
     "print the recorded runs, oldest first, one a line: start,\n"
     "event, how it ended, how long it ran; of NAME only if given\n",
     true},
    {{"OUTPUT"},
     &CCommandSwitches::Output,
     SwitchArgument::Required,
     &CCommandSwitches::OutputEvent,
     "-output NAME",
     "print what the last recorded run of the event NAME printed\n"
     "(the last 64 KiB of its standard output and error)\n",
     true},
    {{"RUN"},
     &CCommandSwitches::Run,
     SwitchArgument::Required,
     &CCommandSwitches::RunEvent,
     "-run NAME",
     "run the event NAME now in the foreground as the engine\n"
     "starts it (its words, directory, standard input, and the\n"
     "running engine's environment), print its output and how it\n"
     "ended, and exit with its status\n",
     true},
    {{"HELP", "H", "?"},
     &CCommandSwitches::Help,
     SwitchArgument::None,
     nullptr,
     "-h, --help, -?",
     "print this text\n"},
};

// The rule whose name `word` is, led by "-", "--" or "/", in any case; null when none is.
const CSwitchRule* FindRule(std::string_view word) {
    // "--" is tried before "-", so "--help" loses both dashes; a bare "-" or "/" leaves an empty
    // name that no rule has, and a word with no leader is never a switch.
    if (word.starts_with("--"))
        word.remove_prefix(2);
    else if (word.starts_with("-") || word.starts_with("/"))
        word.remove_prefix(1);
    else
        return nullptr;
    // The name is upper-cased before comparing, so "/?" finds HELP through "?" and "-Check" finds
    // CHECK.
    const std::string name = UpperCase(word);
    for (const CSwitchRule& rule : kSwitchRules)
        for (const char* ruleName : rule.Names)
            if (ruleName != nullptr && name == ruleName)
                return &rule;
    return nullptr;
}

// The switch as the usage shows it, without its argument: "-check".
std::string_view SwitchName(const CSwitchRule& rule) {
    const std::string_view shown = rule.Shown;
    // Cut at the first blank or comma: "-check FILE" gives "-check", "-h, --help, -?" gives "-h",
    // and "-install", having neither, stays whole.
    return shown.substr(0, shown.find_first_of(" ,"));
}

} // namespace

CCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CCommandLine parsed;
    const CSwitchRule* alone = nullptr;
    std::size_t given = 0;
    // Starts at 1 to skip the program's name; a list holding only that gives no switch and no
    // Refusal.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const CSwitchRule* rule = FindRule(word);
        if (rule == nullptr) {
            parsed.Refusal = "unknown switch \"" + word + "\"";
            return parsed;
        }
        parsed.Switches.*(rule->Given) = true;
        // given counts every switch word, repeats included, so "-check a -check b" counts 2 and is
        // refused.
        ++given;
        if (rule->Alone)
            alone = rule;
        const bool hasNext = i + 1 < arguments.size();
        switch (rule->Argument) {
        case SwitchArgument::None:
            break;
        case SwitchArgument::Required:
            if (!hasNext) {
                const std::string_view shown = rule->Shown;
                parsed.Refusal = std::string(SwitchName(*rule)) + " needs " +
                                 std::string(shown.substr(shown.find(' ') + 1)) + " after it";
                return parsed;
            }
            // The next word is taken even when it looks like a switch: "-check -remove" checks a
            // file named "-remove"; a repeated switch keeps its last word.
            parsed.Switches.*(rule->Value) = arguments[++i];
            break;
        case SwitchArgument::Optional:
            // The argument is skipped when the next word is a switch: "-history -h" leaves
            // HistoryEvent empty and reads -h next.
            if (hasNext && FindRule(arguments[i + 1]) == nullptr)
                parsed.Switches.*(rule->Value) = arguments[++i];
            break;
        }
    }
    // Checked after every word, so switches before and after the standalone one count; Help
    // exempts the line, so "-check x -h" is not refused.
    if (alone != nullptr && given > 1 && !parsed.Switches.Help)
        parsed.Refusal = std::string(SwitchName(*alone)) + " takes no other switch";
    return parsed;
}

std::string ReadProcessCommandLine() {
    const std::optional<std::string> raw = ReadWholeFile("/proc/self/cmdline");
    if (!raw)
        return {};
    std::string line = *raw;
    // Arguments are separated (and ended) by NUL bytes.
    while (!line.empty() && line.back() == '\0')
        line.pop_back();
    // Trailing NULs are trimmed first so no blank ends the line: "qxschnts\0-demo\0" gives
    // "qxschnts -demo". An argument holding a blank can then not be told from two.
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

std::string CommandLineCopy(std::string_view commandLine) {
    return UpperCase(commandLine.substr(0, std::min(commandLine.size(), kCommandLineField - 1)));
}

std::string UsageText(const std::string& windowsDirectory) {
    // Width of the left column: "  -check FILE", 13 characters, gets 4 blanks, while "  -history
    // [NAME]", exactly 17, is not shorter and gets its description on the next line.
    constexpr std::size_t kColumn = 17;
    std::string text =
        "Usage: qxschnts [switch [argument]]...\n"
        "\n"
        "The Quorvex Scheduler engine. Without a switch it runs the schedule in the\n"
        "foreground, waking on every whole minute; Ctrl+C stops it.\n"
        "\n";
    for (const CSwitchRule& rule : kSwitchRules) {
        std::string left = std::string("  ") + rule.Shown;
        left += left.size() < kColumn ? std::string(kColumn - left.size(), ' ')
                                      : "\n" + std::string(kColumn, ' ');
        std::string_view description = rule.Description;
        bool first = true;
        while (!description.empty()) {
            const std::size_t end = description.find('\n');
            // Only the first description line follows the switch; later lines are indented to the
            // column.
            text += (first ? left : std::string(kColumn, ' '));
            text += description.substr(0, end);
            text += '\n';
            // A last line without '\n' is consumed whole, which ends the loop.
            description.remove_prefix(end == std::string_view::npos ? description.size() : end + 1);
            first = false;
        }
    }
    text += "Each switch is a word of its own, in any case, led by -, -- or /; an unknown\n"
            "word is refused (exit status 2) and nothing is done.\n"
            "\n"
            "Files:\n";
    text +=
        "  " + windowsDirectory + "/qx_sched.sdf\n      the schedule file (see qx_sched.sdf(5))\n";
    text += "  " + windowsDirectory +
            "/qx_sched.log\n      the run log, unless the schedule file's LogFile names another\n";
    text += "The directory is $QX_WINDIR when set, else /var/lib/quorvex for root and\n"
            "~/.local/share/quorvex for other users. Problems go to the system log and, in\n"
            "the foreground, to standard error. See qxschnts(8).\n";
    return text;
}
