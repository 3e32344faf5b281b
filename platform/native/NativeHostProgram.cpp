// The host program's path natively: the host stand-in names it in TS_HOST_PROGRAM.
#include <cstdlib>

#include "platform/HostProgram.h"

namespace platform {

namespace {
class EnvHostProgram : public HostProgram {
public:
    std::string FullPath() override {
        const char* v = std::getenv("TS_HOST_PROGRAM");
        return v ? std::string(v) : std::string();
    }
};
}  // namespace

HostProgram& SystemHostProgram() {
    static EnvHostProgram host;
    return host;
}

}  // namespace platform
