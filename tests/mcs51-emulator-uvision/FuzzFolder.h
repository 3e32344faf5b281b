// A scratch folder for a fuzzer, mapped as drive C: the readers take their input as a file.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Files.h"

namespace rq::testing {

struct FuzzFolder {
    explicit FuzzFolder(const std::string& tag) {
        root = std::filesystem::temp_directory_path() / ("rq-fuzz-" + tag + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        files.MapDrive('C', root.string());
    }
    ~FuzzFolder() { std::filesystem::remove_all(root); }
    std::filesystem::path root;
    platform::MappedFiles files;
};

}  // namespace rq::testing
