// The host program's path on Windows: the module file name of the process's executable.
#include <windows.h>

#include <vector>

#include "platform/HostProgram.h"

namespace platform {

namespace {
class ModuleHostProgram : public HostProgram {
public:
    std::string FullPath() override {
        // A path longer than the buffer is cut and reported with the buffer's full length:
        // grow the buffer until the name fits, up to the longest path Windows has.
        for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
            std::vector<char> buffer(size);
            DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), size);
            if (n == 0) return std::string();
            if (n < size) return std::string(buffer.data(), n);
        }
        return std::string();
    }
};
}  // namespace

HostProgram& SystemHostProgram() {
    static ModuleHostProgram host;
    return host;
}

}  // namespace platform
