// The configuration handle rdihost hands to an ADS driver: the host's store behind three C
// routines, so that a ToolConf.dll of the test build (or the native seam) reaches the store
// through the handle alone.
#pragma once

namespace rdihost {

struct ToolConfForward {
    const char* (*lookup)(void* store, const char* tag);
    void (*update)(void* store, const char* tag, const char* value);
    void (*add)(void* store, const char* tag, const char* value);
    void* store;
};

}  // namespace rdihost
