// A file seam that counts what is read through it, for the hosts and tests that measure how
// much of a file a reader takes: every call goes to the seam it wraps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace sim {

class CountingFiles : public platform::Files {
public:
    explicit CountingFiles(platform::Files& inner) : inner_(inner) {}
    // Bytes handed out by ReadAll and ReadPart, and the whole-file reads among them.
    uint64_t bytesRead = 0;
    int wholeReads = 0;

    std::optional<std::vector<uint8_t>> ReadAll(const std::string& path) override {
        ++wholeReads;
        return Count(inner_.ReadAll(path));
    }
    std::optional<std::vector<uint8_t>> ReadPart(const std::string& path, uint64_t offset, size_t length) override {
        return Count(inner_.ReadPart(path, offset, length));
    }
    std::optional<uint64_t> FileSize(const std::string& path) override { return inner_.FileSize(path); }
    bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) override {
        return inner_.WriteAll(path, data);
    }
    bool Exists(const std::string& path) override { return inner_.Exists(path); }
    bool IsDirectory(const std::string& path) override { return inner_.IsDirectory(path); }
    std::vector<std::string> List(const std::string& folder, const std::string& pattern) override {
        return inner_.List(folder, pattern);
    }
    std::vector<std::string> ListFolders(const std::string& folder) override { return inner_.ListFolders(folder); }
    bool Rename(const std::string& from, const std::string& to) override { return inner_.Rename(from, to); }
    bool Remove(const std::string& path) override { return inner_.Remove(path); }
    bool MakeFolder(const std::string& path) override { return inner_.MakeFolder(path); }
    bool DriveReady(char letter) override { return inner_.DriveReady(letter); }

private:
    std::optional<std::vector<uint8_t>> Count(std::optional<std::vector<uint8_t>> bytes) {
        if (bytes) bytesRead += bytes->size();
        return bytes;
    }
    platform::Files& inner_;
};

}  // namespace sim
