#include "link/agdi/SetupExports.h"

#include "platform/CodePage.h"

namespace tslink {

std::string IgnoredSwitchesText(const std::string& lead, const std::vector<std::string>& switches,
                                uint32_t hostCodePage) {
    std::string text = lead;
    // The switches are the host's ANSI bytes; the box takes our UTF-8.
    for (size_t i = 0; i < switches.size(); ++i)
        text += (i ? " " : "") + platform::AnsiToUtf8(switches[i], hostCodePage);
    return text;
}

int32_t RunEnumUv(TUvOptionsBlock* block, uint32_t code, int32_t family, const ReadUvOptions& readOptions) {
    if (code != kEnumUvParse || !block) return 0;
    readOptions(*block, ReadEnumOptions(*block));
    return family;
}

}  // namespace tslink
