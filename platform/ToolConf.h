// The host's configuration store of the ADS drivers (ToolConf): tagged text values reached through
// a handle the host passes in. Values are the host's ANSI bytes, handed through unchanged.
#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using ToolConfHandle = void*;

// The longest value a reader of the store keeps (the option text buffer less its NUL).
constexpr size_t kToolConfValueLimit = 1023;

class ToolConf {
public:
    virtual ~ToolConf() = default;
    // The value of a tag; nothing when the store has no such tag.
    virtual std::optional<std::string> FlatLookup(ToolConfHandle handle, const std::string& tag) = 0;
    // Replaces the value of an existing tag.
    virtual void UpdateTagged(ToolConfHandle handle, const std::string& tag, const std::string& value) = 0;
    // Adds a tag with its value.
    virtual void AddTagged(ToolConfHandle handle, const std::string& tag, const std::string& value) = 0;
};

// Windows: the three calls of the host's ToolConf.dll.
ToolConf& SystemToolConf();

// A store in memory (tests and the host stand-in): one set of tags whatever the handle, each write
// recorded. A call with a null handle is recorded as a fault and changes nothing.
class MemoryToolConf : public ToolConf {
public:
    struct Write {
        bool added;  // AddTagged; else UpdateTagged
        std::string tag, value;
    };
    std::optional<std::string> FlatLookup(ToolConfHandle handle, const std::string& tag) override {
        if (!handle) faults.push_back("lookup of " + tag + " with a null handle");
        auto it = tags.find(tag);
        if (!handle || it == tags.end()) return std::nullopt;
        return it->second;
    }
    void UpdateTagged(ToolConfHandle handle, const std::string& tag, const std::string& value) override {
        Store(handle, false, tag, value);
    }
    void AddTagged(ToolConfHandle handle, const std::string& tag, const std::string& value) override {
        Store(handle, true, tag, value);
    }

    std::map<std::string, std::string> tags;
    std::vector<Write> writes;
    std::vector<std::string> faults;

private:
    void Store(ToolConfHandle handle, bool added, const std::string& tag, const std::string& value) {
        if (!handle) {
            faults.push_back("write of " + tag + " with a null handle");
            return;
        }
        writes.push_back({added, tag, value});
        tags[tag] = value;
    }
};

}  // namespace platform
