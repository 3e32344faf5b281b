// A stand-in for the emulator maker's USBLNK.DLL, for the Windows-side tests only: its two open
// functions hand out anonymous pipes whose other ends a thread serves with the emulator
// simulator (the Y6 model with the scripted ARM7 target behind it, or the RQ model). The
// simulator is set up on the first open from the TS_EMULATOR environment variable (the emulator
// option text; kind=rq chooses the RQ model, made ready from the data folder the RQ driver reads:
// the C51\BIN folder beside the host program's, which the stand-in finds itself). A fault
// that leaves the driver without a whole reply closes the reply pipe, so that the driver's read
// fails instead of waiting for ever on a pipe that blocks.
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/Files.h"
#include "platform/HostProgram.h"
#include "sim/ScriptedArm7.h"
#include "sim/emulator/EmulatorOptions.h"
#include "sim/emulator/RqFirmware.h"

namespace {

struct StandIn {
    sim::EmulatorOptions options;
    sim::ScriptedArm7 target;
    std::unique_ptr<sim::EmulatorModel> model;
    std::unique_ptr<sim::EmulatorSimulator> simulator;
    std::mutex mutex;
    HANDLE replyWrite = nullptr;                       // our end of the driver's read pipe
    platform::PipeHandle simRead = platform::kInvalidPipe;

    StandIn() {
        std::string error;
        // The process's environment as the host set it (SetEnvironmentVariable), not the C
        // runtime's copy taken at start-up.
        char text[1024];
        DWORD n = ::GetEnvironmentVariableA("TS_EMULATOR", text, sizeof text);
        if (n > 0 && n < sizeof text) sim::ParseEmulatorOptions(std::string(text, n), options, error);
        if (options.kind == sim::EmulatorKind::Rq) {
            auto rq = std::make_unique<sim::RqModel>(options.rq);
            sim::PrepareRqModel(*rq, options, platform::SystemFiles(),
                                sim::RqDataFolderOf(platform::SystemHostProgram().FullPath()));
            model = std::move(rq);
        } else {
            auto y6 = std::make_unique<sim::Y6Model>(options.y6);
            y6->Attach(&target);
            model = std::move(y6);
        }
        simulator = std::make_unique<sim::EmulatorSimulator>(*model);
        sim::ApplyPipeOptions(options, *simulator);
        std::vector<uint8_t> words;
        for (int i = 0; i < 64; ++i) words.push_back(static_cast<uint8_t>(i * 3));
        target.SetMemory(0x40000000, words);
    }
};

StandIn& State() {
    static StandIn state;
    return state;
}

struct Served {
    HANDLE requests;
    platform::PipeHandle simWrite;
};

// Cuts the driver's read pipe: its pending and later reads fail.
void DropReplyPipe(StandIn& s) {
    if (s.replyWrite) ::CloseHandle(s.replyWrite);
    s.replyWrite = nullptr;
}

DWORD WINAPI Serve(void* context) {
    std::unique_ptr<Served> served(static_cast<Served*>(context));
    StandIn& s = State();
    uint8_t packet[sim::kEmulatorPacket];
    for (;;) {
        DWORD have = 0;
        while (have < sim::kEmulatorPacket) {
            DWORD n = 0;
            if (!::ReadFile(served->requests, packet + have, sim::kEmulatorPacket - have, &n, nullptr) || n == 0) {
                // The driver closed its write pipe.
                ::CloseHandle(served->requests);
                std::lock_guard<std::mutex> lock(s.mutex);
                s.simulator->Close(served->simWrite);
                return 0;
            }
            have += n;
        }
        std::lock_guard<std::mutex> lock(s.mutex);
        uint32_t written = 0;
        if (!s.simulator->Write(served->simWrite, packet, sim::kEmulatorPacket, written)) {
            DropReplyPipe(s);
            continue;
        }
        uint8_t reply[sim::kEmulatorPacket];
        uint32_t got = 0;
        bool ok = true;
        // A late reply comes after its empty reads; the bound only guards against a simulator
        // that never answers.
        for (int i = 0; i < 1000000 && ok && got == 0; ++i) ok = s.simulator->Read(s.simRead, reply, sizeof reply, got);
        DWORD put = 0;
        if (!ok || got == 0 || s.replyWrite == nullptr || !::WriteFile(s.replyWrite, reply, got, &put, nullptr) ||
            got < sim::kEmulatorPacket)
            DropReplyPipe(s);
    }
}

// A simulator pipe and the anonymous pipe that stands for it; false (nothing held) when either fails.
bool NewPipe(StandIn& s, bool writePipe, platform::PipeHandle& simHandle, HANDLE& read, HANDLE& write) {
    simHandle = writePipe ? s.simulator->OpenWritePipe() : s.simulator->OpenReadPipe();
    if (simHandle == platform::kInvalidPipe) return false;
    if (::CreatePipe(&read, &write, nullptr, 0)) return true;
    s.simulator->Close(simHandle);
    return false;
}

}  // namespace

extern "C" __declspec(dllexport) HANDLE openUSBfile_2() {
    StandIn& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    platform::PipeHandle simWrite;
    HANDLE read = nullptr, write = nullptr;
    if (!NewPipe(s, true, simWrite, read, write)) return INVALID_HANDLE_VALUE;
    auto served = std::make_unique<Served>(Served{read, simWrite});
    HANDLE thread = ::CreateThread(nullptr, 0, Serve, served.get(), 0, nullptr);
    if (thread == nullptr) {
        ::CloseHandle(read);
        ::CloseHandle(write);
        s.simulator->Close(simWrite);
        return INVALID_HANDLE_VALUE;
    }
    served.release();  // the thread owns it now
    ::CloseHandle(thread);
    return write;
}

extern "C" __declspec(dllexport) HANDLE openUSBfile_3() {
    StandIn& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    platform::PipeHandle simRead;
    HANDLE read = nullptr, write = nullptr;
    if (!NewPipe(s, false, simRead, read, write)) return INVALID_HANDLE_VALUE;
    DropReplyPipe(s);
    if (s.simRead != platform::kInvalidPipe) s.simulator->Close(s.simRead);
    s.replyWrite = write;
    s.simRead = simRead;
    return read;
}
