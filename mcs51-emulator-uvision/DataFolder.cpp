/*
 * Finds the driver's data folder by cutting the host program's path back by two backslashes and
 * appending C51\BIN\.
 */
#include "mcs51-emulator-uvision/DataFolder.h"

namespace rq {

std::string DataFolderOf(const std::string& programPath) {
    // The program's folder with its backslash, then one component less.
    size_t programFolder = programPath.rfind('\\');
    // A path with no backslash, or whose last one is its first character, has no parent folder to
    // climb to.
    if (programFolder == std::string::npos || programFolder == 0) return std::string();
    size_t parent = programPath.rfind('\\', programFolder - 1);
    if (parent == std::string::npos) return std::string();
    std::string folder = programPath.substr(0, parent + 1) + "C51\\BIN\\";
    return folder.size() <= kDataFolderLength ? folder : std::string();
}

std::string FindDataFolder(platform::HostProgram& host) { return DataFolderOf(host.FullPath()); }

}  // namespace rq
