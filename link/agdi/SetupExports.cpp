/*
 * Fills the setup flow's box texts from the message table and answers EnumUv by reading the
 * block's options into the driver's record.
 */
#include "link/agdi/SetupExports.h"

namespace tslink {

SetupBoxes SetupBoxesOf(const Messages& messages) {
    SetupBoxes boxes;
    boxes.tooLong = messages.MessageText(kMsgOptionStringTooLong);
    boxes.ignored = messages.MessageText(kMsgOptionStringIgnored);
    boxes.hostCodePage = messages.CodePageInForce();
    return boxes;
}

int32_t RunEnumUv(TUvOptionsBlock* block, uint32_t code, int32_t family, const ReadUvOptions& readOptions) {
    if (code != kEnumUvParse || !block) return 0;
    // The switches the record could not take are dropped here.
    readOptions(*block, ReadEnumOptions(*block));
    return family;
}

}  // namespace tslink
