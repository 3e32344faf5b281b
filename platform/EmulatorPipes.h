// The emulators' pipe library as the emulator link reaches it: open the write pipe, open the read
// pipe, write, read, close. On Windows the pipes come from the emulator maker's USBLNK.DLL
// (openUSBfile_2 gives the write pipe, openUSBfile_3 the read pipe) and are moved with WriteFile,
// ReadFile and CloseHandle.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using PipeHandle = intptr_t;
constexpr PipeHandle kInvalidPipe = -1;

class EmulatorPipes {
public:
    virtual ~EmulatorPipes() = default;
    // kInvalidPipe when no pipe could be opened.
    virtual PipeHandle OpenWritePipe() = 0;
    virtual PipeHandle OpenReadPipe() = 0;
    // One write of length bytes; written holds the byte count the call reports.
    virtual bool Write(PipeHandle h, const uint8_t* data, uint32_t length, uint32_t& written) = 0;
    // One read of at most length bytes; got holds the byte count the call reports (0: nothing yet).
    virtual bool Read(PipeHandle h, uint8_t* data, uint32_t length, uint32_t& got) = 0;
    virtual void Close(PipeHandle h) = 0;
};

// The process's pipes on Windows: USBLNK.DLL is loaded on the first open, by its full path in the
// folder of the module that holds this code (the driver DLL). Without it every open gives
// kInvalidPipe. Only in the Windows builds.
EmulatorPipes& Win32EmulatorPipes();
// The same with USBLNK.DLL looked for in the given folder (loaded on first open, freed with the
// object); the tests' way to point at a folder other than the module's own.
std::unique_ptr<EmulatorPipes> Win32EmulatorPipesIn(const std::string& folder);

}  // namespace platform
