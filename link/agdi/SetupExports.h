// The setup exports of a probe driver as uVision calls them: DllUv3Cap, which shows the driver's
// setup dialog over its settings record and hands the rebuilt option string back, and the EnumUv
// export, which takes the project's option string. One flow for every probe driver: a driver gives
// its record, its dialog, its option-string functions and its family value.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"
#include "link/common/OptionCodec.h"
#include "link/common/umessage.h"
#include "link/forms/SetupDialogPort.h"

namespace tslink {

// The block's options into a driver's record (its switch fields reset to their defaults first);
// answers the project's switches the record could not take, as written.
using ReadUvOptions = std::function<std::vector<std::string>(const TUvOptionsBlock&, const UvOptions&)>;

// What DllUv3Cap tells the user about what it did not keep. A text not given keeps the flow
// silent at that point.
struct SetupBoxes {
    // Shown when the project's string or the rebuilt one does not fit the host's buffer.
    std::optional<std::string> tooLong;
    // Shown before the dialog, followed by the project's switches the record could not take.
    std::optional<std::string> ignored;
    // The code page of those switches' bytes (the host's ANSI page).
    uint32_t hostCodePage = 1252;
};

// Both boxes, with the texts of the driver's table in the language in force.
SetupBoxes SetupBoxesOf(const Messages& messages);

// One driver's part of DllUv3Cap, over its settings record S.
template <class S>
struct SetupParts {
    // Code 2's answer.
    int32_t family = 0;
    // The record the dialog edits.
    S* settings = nullptr;
    ReadUvOptions readOptions;
    // The setup dialog over the record (the driver's form, or the plain setup without one).
    SetupDialogPort<S>* dialog = nullptr;
    // The record's option string into the host's buffer (kOptionBufferSize bytes); false, with
    // the buffer untouched, when it does not fit.
    std::function<bool(const S&, char* buffer)> storeOptions;
    // An error box; called only for the boxes given.
    std::function<void(const std::string&)> showError;
    SetupBoxes boxes;
};

// DllUv3Cap: 100 and 109 answer 1, 2 the family, 1 and 110 run the setup, others 0. The setup
// reads the options through the block's pointers (nil block or buffer: 0), shows the ignored
// switches' box, snapshots the record, connects, shows the dialog: Cancel restores the snapshot
// and answers 0; OK stores the rebuilt string and answers 1. A string that does not fit is never
// stored: when the rebuilt one does not fit, or the project's own did not (the host's buffer
// came full, without its NUL: what the record was read from is the project's string cut), OK
// restores the snapshot, leaves the buffer as it was, shows the too-long box and answers 0.
template <class S>
int32_t RunDllUv3Cap(uint32_t code, TUvOptionsBlock* block, const SetupParts<S>& parts) {
    switch (code) {
        case kUv3CapQuery100:
        case kUv3CapQuery109: return 1;
        case kUv3CapFamily: return parts.family;
        case kUv3CapSetup:
        case kUv3CapSetupAgain: break;
        default: return 0;
    }
    if (!block || !block->optionBuffer) return 0;
    const UvOptions options = ReadSetupOptions(*block);
    const std::vector<std::string> ignored = parts.readOptions(*block, options);
    if (parts.boxes.ignored && !ignored.empty())
        parts.showError(IgnoredSwitchesText(*parts.boxes.ignored, ignored, parts.boxes.hostCodePage));
    S& settings = *parts.settings;
    const S snapshot = settings;
    if (!RunSetup(*parts.dialog, settings)) return 0;
    if (options.optionTextCut || !parts.storeOptions(settings, block->optionBuffer)) {
        settings = snapshot;
        if (parts.boxes.tooLong) parts.showError(*parts.boxes.tooLong);
        return 0;
    }
    return 1;
}

// The EnumUv export: code 2 reads the options inline in the block and answers the family; other
// codes and a nil block answer 0.
int32_t RunEnumUv(TUvOptionsBlock* block, uint32_t code, int32_t family, const ReadUvOptions& readOptions);

}  // namespace tslink
