// The ToolConf.dll of the Windows test build: the three calls an ADS driver makes, each forwarded
// through the handle to the host's store (rdihost's, or a test's). A null handle finds nothing and
// stores nothing.
#include "tools/rdihost/ToolConfForward.h"

extern "C" {

const char* ToolConf_FlatLookup(void* handle, const char* tag) {
    auto* f = static_cast<rdihost::ToolConfForward*>(handle);
    return f && tag ? f->lookup(f->store, tag) : nullptr;
}

int ToolConf_UpdateTagged(void* handle, const char* tag, const char* value) {
    auto* f = static_cast<rdihost::ToolConfForward*>(handle);
    if (!f || !tag || !value) return 0;
    f->update(f->store, tag, value);
    return 1;
}

int ToolConf_AddTagged(void* handle, const char* tag, const char* value) {
    auto* f = static_cast<rdihost::ToolConfForward*>(handle);
    if (!f || !tag || !value) return 0;
    f->add(f->store, tag, value);
    return 1;
}

}  // extern "C"
