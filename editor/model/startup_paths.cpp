/*
 * Reads the command line: spots the about switch, takes the first argument that is not a switch,
 * and turns it into the schedule's path.
 */
#include "startup_paths.h"

#include "ascii_text.h"

bool HasAboutSwitch(const std::vector<std::string>& arguments) {
    // Blanks around each argument let the first argument match too; an argument that merely starts
    // with the switch also counts.
    std::string line = " ";
    for (const auto& argument : arguments)
        line += argument + " ";
    return LowerAsciiText(line).find(" /!ivn") != std::string::npos;
}

bool IsSwitch(const std::string& token) {
    // "/home/a/x" is a path, while "/x" counts as a switch.
    return !token.empty() && token.front() == '/' && token.find('/', 1) == std::string::npos;
}

std::optional<std::string> FindFileArgument(const std::vector<std::string>& arguments) {
    for (const auto& argument : arguments)
        if (!argument.empty() && !IsSwitch(argument))
            return argument;
    return std::nullopt;
}

std::string ChooseSchedulePath(const std::optional<std::string>& token,
                               const std::string& currentDirectory,
                               const std::string& windowsDirectory,
                               const std::function<bool(const std::string&)>& fileExists) {
    auto join = [](const std::string& directory, const std::string& name) {
        if (!directory.empty() && directory.back() == '/')
            return directory + name;
        return directory + "/" + name;
    };
    if (!token)
        return join(windowsDirectory, kDefaultScheduleName);
    // A name with a slash is used as given; a bare name is taken from the current directory when
    // fileExists finds it there, else from the windows directory.
    if (token->find('/') != std::string::npos)
        return *token;
    const std::string here = join(currentDirectory, *token);
    if (fileExists && fileExists(here))
        return here;
    return join(windowsDirectory, *token);
}
