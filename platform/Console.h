// A console the driver writes lines of text to (the RDI host's console): UTF-8 text without a line
// end; the host boundary converts it to the host's code page and ends the line.
#pragma once
#include <string>

namespace platform {

class Console {
public:
    virtual ~Console() = default;
    virtual void OutputLine(const std::string& utf8) = 0;
};

}  // namespace platform
