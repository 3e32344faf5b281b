// The ToolConf seam over the host's ToolConf.dll (an import of the ADS drivers only: nothing else
// references this file, so no other deliverable links it).
#include "platform/ToolConf.h"

#include <cstring>

extern "C" {
const char* ToolConf_FlatLookup(void* handle, const char* tag);
int ToolConf_UpdateTagged(void* handle, const char* tag, const char* value);
int ToolConf_AddTagged(void* handle, const char* tag, const char* value);
}

namespace platform {

namespace {
class Win32ToolConf : public ToolConf {
public:
    std::optional<std::string> FlatLookup(ToolConfHandle handle, const std::string& tag) override {
        const char* value = ToolConf_FlatLookup(handle, tag.c_str());
        if (!value) return std::nullopt;
        // No reader keeps more than kToolConfValueLimit characters: nothing beyond is read.
        return std::string(value, strnlen(value, kToolConfValueLimit));
    }
    void UpdateTagged(ToolConfHandle handle, const std::string& tag, const std::string& value) override {
        ToolConf_UpdateTagged(handle, tag.c_str(), value.c_str());
    }
    void AddTagged(ToolConfHandle handle, const std::string& tag, const std::string& value) override {
        ToolConf_AddTagged(handle, tag.c_str(), value.c_str());
    }
};
}  // namespace

ToolConf& SystemToolConf() {
    static Win32ToolConf toolConf;
    return toolConf;
}

}  // namespace platform
