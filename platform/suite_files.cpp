/*
 * Finds the suite's libraries and data relative to the directory of the running program, read from
 * /proc/self/exe. The installed subdirectories have build-time defaults that the build can
 * override.
 */
#include "suite_files.h"

#include <sys/stat.h>
#include <unistd.h>

#ifndef QX_PROGRAM_TO_LIBRARY_DIR
#define QX_PROGRAM_TO_LIBRARY_DIR "../lib/quorvex"
#endif
#ifndef QX_PROGRAM_TO_DATA_DIR
#define QX_PROGRAM_TO_DATA_DIR "../share/quorvex"
#endif

namespace {

// <program directory>/name when it exists, else <program directory>/<installed>/name.
std::string BesideProgramOrInstalled(const std::string& name, const char* installed) {
    const std::string directory = ProgramDirectory();
    const std::string beside = directory + "/" + name;
    struct stat st {};
    if (stat(beside.c_str(), &st) == 0)
        return beside;
    // The installed path is returned without checking that it exists.
    return directory + "/" + installed + "/" + name;
}

} // namespace

std::string SuiteLibraryPath(const std::string& fileName) {
    return BesideProgramOrInstalled(fileName, QX_PROGRAM_TO_LIBRARY_DIR);
}

std::vector<std::string> SuiteLibraryPlaces(const std::string& fileName) {
    const std::string directory = ProgramDirectory();
    // Both places are returned unchecked, for the loader to try in turn.
    return {directory + "/" + fileName,
            directory + "/" + QX_PROGRAM_TO_LIBRARY_DIR + "/" + fileName};
}

std::string SuiteDataPath(const std::string& name) {
    return BesideProgramOrInstalled(name, QX_PROGRAM_TO_DATA_DIR);
}

std::string ProgramPath() {
    std::vector<char> buffer(4096);
    // readlink writes no terminating NUL. A failure or an empty result gives an empty path, which
    // ProgramDirectory turns into ".".
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

std::string ProgramDirectory() {
    const std::string path = ProgramPath();
    const auto slash = path.find_last_of('/');
    // For example, /opt/q/bin/qx gives /opt/q/bin.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
