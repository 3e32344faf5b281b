// uVision's side of DllUv3Cap code 1 for the 8051 setup dialog tests: its options block with the
// option buffer and the uVision path. A rig derives from it and opens the dialog after Prepare.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "ui/ScriptedBackend.h"

namespace xc800test {

struct SetupHost {
    tslink::TUvOptionsBlock block{};
    std::vector<char> buffer = std::vector<char>(tslink::kOptionBufferSize, 0);
    char path[32] = "C:\\Keil\\C51\\BIN";

    SetupHost() {
        block.toolPath = path;
        block.optionBuffer = buffer.data();
    }
    SetupHost(const SetupHost&) = delete;
    SetupHost& operator=(const SetupHost&) = delete;

    // The option string in the host's buffer, and the script the dialog runs when it opens.
    void Prepare(ui::ScriptedBackend& ui, const std::string& options, ui::ScriptedBackend::Script script) {
        std::snprintf(buffer.data(), buffer.size(), "%s", options.c_str());
        ui.Expect("TSetOpt", std::move(script));
    }
};

}  // namespace xc800test
