// Files held in memory by their Windows paths, as the driver and fuzzer rigs hand them to the code
// under test: every drive is ready, a folder is made on request (none is listed).
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace hosttest {

class MemoryFiles : public platform::Files {
public:
    std::map<std::string, std::vector<uint8_t>> files;

    void Put(const std::string& path, const std::string& text) { files[path] = {text.begin(), text.end()}; }

    std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) override {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) override {
        files[path] = data;
        return true;
    }
    bool Exists(const std::string& path) override { return files.count(path) != 0; }
    bool IsDirectory(const std::string&) override { return false; }
    std::vector<std::string> List(const std::string&, const std::string&) override { return {}; }
    std::vector<std::string> ListFolders(const std::string&) override { return {}; }
    bool Rename(const std::string& from, const std::string& to) override {
        auto it = files.find(from);
        if (it == files.end()) return false;
        files[to] = it->second;
        files.erase(it);
        return true;
    }
    bool Remove(const std::string& path) override { return files.erase(path) != 0; }
    bool MakeFolder(const std::string&) override { return true; }
    bool DriveReady(char) override { return true; }
};

}  // namespace hosttest
