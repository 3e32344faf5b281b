// TOOLS.INI bytes from outside: every registration either leaves the file alone or adds exactly
// one driver line that a second registration then finds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "installer/DriverInstall.h"
#include "installer/ToolsIni.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace installer;
    const std::vector<uint8_t> text(data, data + size);
    auto check = [&](const TKeilDriverEntry& entry, bool patch) {
        ToolsIniEdit edit = RegisterDriver(text, entry, "C:\\Keil", patch);
        if (edit.result != RegisterResult::Added) {
            if (!edit.text.empty()) std::abort();
            return;
        }
        if (edit.text.size() <= text.size()) std::abort();
        if (RegisterDriver(edit.text, entry, "C:\\Keil", patch).result != RegisterResult::AlreadyRegistered)
            std::abort();
    };
    for (const TKeilDriverEntry& e : kC51Drivers) check(e, false);
    check(kC166Driver, false);
    for (const TKeilDriverEntry& e : kArmDrivers) check(e, true);
    return 0;
}
