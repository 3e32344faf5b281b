/*
 * Converts the host's option blocks and C strings into plain std::string values, with each read
 * bounded by a length so that a missing NUL never runs past its buffer, and guards host callbacks
 * against nil.
 */
#include "link/agdi/AgdiHost.h"

#include <algorithm>

namespace tslink {

std::string HostText(const char* p, size_t maxLength) {
    if (!p) return {};
    size_t n = 0;
    while (n < maxLength && p[n] != '\0') ++n;
    return std::string(p, n);
}

UvOptions ReadSetupOptions(const TUvOptionsBlock& block) {
    UvOptions o;
    o.pathText = HostText(block.toolPath, 255);
    o.optionText = HostText(block.optionBuffer, kOptionBufferSize - 1);
    // Cut only when all 1023 characters were read and byte 1023 is not the terminating NUL either.
    o.optionTextCut = o.optionText.size() == kOptionBufferSize - 1 && block.optionBuffer[kOptionBufferSize - 1] != '\0';
    o.crystal = block.crystal;
    return o;
}

UvOptions ReadEnumOptions(const TUvOptionsBlock& block) {
    UvOptions o;
    // Of the 260 inline bytes, at most 255 are read.
    o.pathText = HostText(block.pathText, std::min<size_t>(255, sizeof block.pathText));
    o.optionText = HostText(block.optionText, sizeof block.optionText - 1);
    o.optionTextCut =
        o.optionText.size() == sizeof block.optionText - 1 && block.optionText[sizeof block.optionText - 1] != '\0';
    o.crystal = block.crystal;
    return o;
}

void* CallHost(THostCallback callback, int32_t code, void* argument) {
    return callback ? callback(code, argument) : nullptr;
}

}  // namespace tslink
