#include "removal_steps.h"

#include "path_list.h"
#include "resource_ids.h"
#include "self_delete_script.h"

#include "modal.h"
#include "process_start.h"
#include "profile_file.h"
#include "registry_store.h"
#include "resource_source.h"
#include "system_paths.h"
#include "system_restart.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kScannerSettingsKey =
    "SYSTEM\\CurrentControlSet\\Services\\Sentrel\\Scanner Settings";
constexpr const char* kWinLogonKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\WinLogon";
constexpr int kServiceRemoveWaitMilliseconds = 30000;
// Values are held in buffers of 260 characters (the terminator included).
constexpr std::size_t kValueSize = 260;

std::string UpperCase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Step 1: give the system back the logon library the scanner replaced. Silent.
void RestoreLogonLibrary() {
    CRegistryStore machine(RegistryHive::LocalMachine);
    std::string oldLibrary;
    if (machine.QueryString(kScannerSettingsKey, "OldGina", oldLibrary) != RegistryError::Success ||
        oldLibrary.empty() || oldLibrary.size() >= kValueSize)
        return;
    if (machine.OpenKey(kWinLogonKey) == RegistryError::Success)
        machine.SetString(kWinLogonKey, "GinaDLL", oldLibrary);
}

// Step 2: the engine and the on-access scanner remove their own services; each gets 30
// seconds. A program that cannot be started is skipped.
void RemoveServices(const std::string& ownDirectory) {
    for (const char* commandLine : {"qxschnts -remove", "SENTREL.EXE -remove"}) {
        const CProcessStartResult started = StartProcess(commandLine, {}, 0, ownDirectory);
        if (started.Started)
            WaitForStartedChild(started.ProcessId, kServiceRemoveWaitMilliseconds);
    }
}

// Step 3: the registry keys, each with one delete, failures ignored; then the association.
void DeleteRegistryKeys() {
    CRegistryStore machine(RegistryHive::LocalMachine);
    for (const char* key : {
             "SYSTEM\\CurrentControlSet\\Services\\Sentrel\\Scanner Settings",
             "SYSTEM\\CurrentControlSet\\Services\\Sentrel\\Security",
             "SYSTEM\\CurrentControlSet\\Services\\Sentrel",
             "SYSTEM\\CurrentControlSet\\Services\\SentrelAnnounce\\Security",
             "SYSTEM\\CurrentControlSet\\Services\\SentrelAnnounce",
             "SYSTEM\\CurrentControlSet\\Services\\qvcntrl\\Parameters",
             "SYSTEM\\CurrentControlSet\\Services\\qvcntrl",
             "SYSTEM\\CurrentControlSet\\Services\\qvfltrfa\\Parameters",
             "SYSTEM\\CurrentControlSet\\Services\\qvfltrfa",
             "SYSTEM\\CurrentControlSet\\Services\\qvfltrmu\\Parameters",
             "SYSTEM\\CurrentControlSet\\Services\\qvfltrmu",
             "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quorvex",
         })
        machine.DeleteKey(key);
    CRegistryStore user(RegistryHive::CurrentUser);
    user.DeleteKey("Software\\Velmont\\Quorvex Scheduler\\WindowDefaults");
    user.DeleteKey("Software\\Velmont\\Quorvex Scheduler");

    // The schedule files' type: the default value of ".SDF", at most 100 bytes with its end.
    CRegistryStore classes(RegistryHive::ClassesRoot);
    std::string type;
    if (classes.QueryString(".SDF", "", type) != RegistryError::Success || type.size() >= 100)
        return;
    for (const std::string& key :
         {type + "\\shell\\open\\command", type + "\\shell\\open", type + "\\shell", type})
        classes.DeleteKey(key);
    classes.DeleteKey(".SDF");
}

// Step 4: the files of the uninstall file list's "Files" section, "0", "1", ... up to the
// first key that is missing or empty. The uninstaller itself is left to the script. False
// when a file stays (or there was no list).
bool DeleteListedFiles(const std::string& programPath) {
    const std::string listPath = DirectoryOf(programPath) + "/qxuninst.dat";
    std::vector<std::string> files;
    for (int index = 0;; ++index) {
        char key[16];
        std::snprintf(key, sizeof key, "%0d", index);
        std::string value = ReadProfileString("Files", key, "", kValueSize, listPath);
        if (value.empty())
            break;
        files.push_back(std::move(value));
    }
    if (files.empty()) {
        ShowMessage(QxUninstRes::NoFileList, MB_OK | MB_ICONSTOP);
        return false;
    }
    DeleteProfileFile(listPath);

    const std::string ownName = UpperCase(FileNameOf(programPath));
    bool allDeleted = true;
    for (const std::string& file : files) {
        const std::string upper = UpperCase(file);
        if (upper.size() >= ownName.size() &&
            upper.compare(upper.size() - ownName.size(), ownName.size(), ownName) == 0)
            continue;
        if (unlink(file.c_str()) == 0)
            continue;
        // There is no deletion at the next restart here: every failure is said, the file's
        // name and the reason with it.
        char code[32];
        std::snprintf(code, sizeof code, "\r\nError code=%d", errno);
        ShowMessage(FrameworkResources().String(QxUninstRes::FileNotDeleted) + " " + file + code,
                    MB_OK | MB_ICONSTOP);
        allDeleted = false;
    }
    return allDeleted;
}

// Step 5: the program group, the desktop menu folder with the entries in it. A group that is
// not there (or is not a folder of its own, such as a link) cannot be deleted.
bool DeleteProgramGroup() {
    const std::string folder = DataHome() + "/applications/" + kProgramGroupName;
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return !error;
}

// Takes the toolkit directory out of the user's PATH value in the registry store.
void RemoveFromUserPath(const std::string& directory) {
    CRegistryStore user(RegistryHive::CurrentUser);
    std::string path;
    if (user.QueryString("Environment", "Path", path) != RegistryError::Success ||
        path.size() >= kValueSize)
        path.clear();
    const std::optional<std::string> changed = PathWithoutDirectory(path, directory);
    if (!changed)
        return;
    if (user.CreateKey("Environment") == RegistryError::Success)
        user.SetString("Environment", "Path", *changed);
}

} // namespace

std::string SelfDeleteScriptPath() {
    return SystemRoot() + "/DelUS.sh";
}

bool RemoveToolkit(const std::string& programPath) {
    RestoreLogonLibrary();
    RemoveServices(DirectoryOf(programPath));
    DeleteRegistryKeys();
    bool allRemoved = DeleteListedFiles(programPath);
    if (!DeleteProgramGroup()) {
        ShowMessage(FrameworkResources().String(QxUninstRes::GroupNotDeleted) + " '" +
                        kProgramGroupName + "'",
                    MB_OK | MB_ICONSTOP);
        allRemoved = false;
    }
    return allRemoved;
}

void FinishDirectoryAndPath(const std::string& programPath, bool deleteDirectory,
                            bool removeFromPath) {
    const std::string scriptPath = SelfDeleteScriptPath();
    const std::string directory = DirectoryOf(programPath);
    const std::string text =
        SelfDeleteScriptText(programPath, directory, scriptPath, deleteDirectory);
    if (WriteSelfDeleteScript(scriptPath, text) != 0)
        return;
    if (removeFromPath)
        RemoveFromUserPath(directory);
    const std::string root = SystemRoot().empty() ? std::string("/") : SystemRoot();
    const CProcessStartResult started =
        StartProcess("/bin/sh " + QuoteForShell(scriptPath), root, 0, {});
    // The script waits in the background at the lowest priority.
    if (started.Started)
        setpriority(PRIO_PROCESS, static_cast<id_t>(started.ProcessId), 19);
}

void RestartComputer() {
    const int error = RestartSystem();
    if (error != 0)
        ShowMessage(" " + FrameworkResources().String(QxUninstRes::RestartFailed) +
                        std::to_string(error),
                    MB_OK | MB_ICONSTOP);
}
