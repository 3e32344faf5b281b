/*
 * Loads Intel HEX text or a file into a target's power-on flash. The shared HEX parser turns the
 * text into segments, and each segment goes to LoadImage in order; the first one rejected ends
 * loading with an error naming its address and size.
 */
#include "sim/mcs51/PowerOnImage.h"

#include <fstream>
#include <sstream>

#include "sim/common/IntelHex.h"

namespace sim::mcs51 {

bool LoadIntelHex(PowerOnFlash& target, const std::string& text, std::string& error) {
    sim::HexImage image;
    if (!sim::ParseIntelHex(text, image, error)) return false;
    for (const sim::HexSegment& segment : image.segments) {
        if (!target.LoadImage(segment.address, segment.bytes)) {
            std::ostringstream why;
            why << "bytes at 0x" << std::hex << std::uppercase << segment.address << " (" << std::dec
                << segment.bytes.size() << " bytes) lie outside the flash";
            error = why.str();
            return false;
        }
    }
    return true;
}

bool LoadIntelHexFile(PowerOnFlash& target, const std::string& path, std::string& error) {
    // Binary mode passes the file's line endings to the parser as they are.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadIntelHex(target, text.str(), error);
}

}  // namespace sim::mcs51
