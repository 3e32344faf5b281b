// The TOOLS.INI driver registration of Keil uVision, as a pure function over the file's bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace installer {

// One registration: the section it goes into, the text whose presence in a TDRV line means the
// driver is registered already, and what follows the Keil path in the new TDRV line.
struct TKeilDriverEntry {
    const char* section;  // "[C51]", "[C166]", "[ARM]", "[ARMADS]", "[KARM]"
    const char* dllKey;
    const char* tail;
};

enum class RegisterResult {
    Added,              // a new TDRV line was written (the new text is in ToolsIniEdit::text)
    AlreadyRegistered,  // a TDRV line of the section names the driver: nothing to change
    SectionMissing,     // no line begins with the section header
    NoDriverNumber,     // the section has no TDRV line numbered above 0, or its number is too large
    BadPath,            // the Keil path holds control characters: it would break the file's lines
    // Outcomes of the file layer around the engine (DriverInstall):
    FileMissing,  // TOOLS.INI cannot be read
    WriteFailed,  // the new file could not be written and put in place; TOOLS.INI is unchanged
};

bool Succeeded(RegisterResult result);

struct ToolsIniEdit {
    RegisterResult result;
    std::vector<uint8_t> text;  // the whole new file when result is Added, otherwise empty
    unsigned newNumber = 0;     // the TDRV number given to the driver when Added
};

// Registers one driver in the bytes of TOOLS.INI. keilPath is written as given (ANSI bytes).
// patchCpuDll: the section's CPUDLL lines above its last TDRV line learn the new TDRV number
// (the ARM sections). Every line the registration does not change keeps its bytes and its own
// line ending (CR LF, LF, or none on the last line).
ToolsIniEdit RegisterDriver(const std::vector<uint8_t>& toolsIni, const TKeilDriverEntry& entry,
                            const std::string& keilPath, bool patchCpuDll);

}  // namespace installer
