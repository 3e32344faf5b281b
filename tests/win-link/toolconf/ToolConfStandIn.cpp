// A stand-in for the RDI host's ToolConf.dll, for the Windows-side tests only: one store of tags
// for every non-null handle, set by the test through ToolConfStandIn_Set.
#include <map>
#include <mutex>
#include <string>

namespace {
std::mutex g_lock;
std::map<std::string, std::string>& Tags() {
    static std::map<std::string, std::string> tags;
    return tags;
}
}  // namespace

extern "C" {

__declspec(dllexport) const char* ToolConf_FlatLookup(void* handle, const char* tag) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!handle || !tag) return nullptr;
    auto it = Tags().find(tag);
    return it == Tags().end() ? nullptr : it->second.c_str();
}

__declspec(dllexport) int ToolConf_UpdateTagged(void* handle, const char* tag, const char* value) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (!handle || !tag || !value) return 0;
    Tags()[tag] = value;
    return 1;
}

__declspec(dllexport) int ToolConf_AddTagged(void* handle, const char* tag, const char* value) {
    return ToolConf_UpdateTagged(handle, tag, value);
}

__declspec(dllexport) void ToolConfStandIn_Set(const char* tag, const char* value) {
    std::lock_guard<std::mutex> hold(g_lock);
    Tags()[tag] = value;
}

}  // extern "C"
