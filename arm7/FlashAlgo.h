// Running an ELF flash algorithm on the halted ARM7 core: the image is copied into target RAM,
// each entry point is called like a function whose return address lands on a trap word, and an
// EmbeddedICE breakpoint on that trap ends the run. Shared by the uVision and the RDI drivers.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "arm7/Arm7Engine.h"
#include "arm7/ELF.h"
#include "link/probe/DownloadWindows.h"

namespace arm7 {

using tslink::TDownloadRange;

struct TFlashSector {
    bool used = false;
    bool touched = false;
    uint32_t first = 0, last = 0;
};
constexpr size_t kMaxSectors = 1024;

// The engine's watchpoints with watchpoint 0 off and watchpoint 1 as given (control mask 0xF6);
// the data values stay as they were.
TWatchpointSet FlashWatchpoints(const TWatchpointSet& current, uint32_t wp1Address, int32_t wp1AddressMask,
                                int32_t wp1DataMask, int32_t wp1Control, int32_t debugControl);
// Under ProbeLock: the engine's registers with these watchpoints to the core, the run indicator
// on, the core started.
void StartCoreWith(Arm7Engine& engine, const TWatchpointSet& watchpoints);

struct FlashAlgoParams {
    uint32_t maxRuns = 5;           // runs of one call before it fails
    uint32_t pollsPerTimeout = 3;   // halt polls a run may make per unit of its timeout
    uint32_t pollCap = 100000;      // pollsPerTimeout x timeout above this ...
    uint32_t pollFallback = 10000;  // ... polls this many times
    uint32_t stackReserve = 256;    // bytes of RAM kept for the algorithm's stack
};

class FlashAlgo {
public:
    FlashAlgo(Arm7Engine& engine, Elf& elf, FlashAlgoParams params = {});

    Elf& ElfUnit() { return elf_; }
    const TFlashAlgorithm& Algorithm() const { return elf_.Algorithm(); }

    // Checks that the loaded device can be programmed with the page buffer: a device type 1..4,
    // a page size of 1..8192 bytes and a place for the page buffer (a data end behind the trap
    // word and its zero word). False: "Algorithm type error".
    [[nodiscard]] bool CheckAlgorithmType() const;
    // Copies the image up to the trap into RAM at ramBase. 0 on success, 1 on failure (an entry
    // point absent, code, page buffer and stack too large for ramSize, or the copy not identical).
    [[nodiscard]] int PlaceAlgorithm(uint32_t ramBase, uint32_t ramSize);
    // Runs the entry (an image offset) with the given arguments, up to maxRuns times until one
    // run returns 0. 0 or 1.
    [[nodiscard]] int CallAlgorithm(uint32_t timeout, uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t r10,
                                    uint32_t r11, uint32_t r12, uint32_t entry);
    [[nodiscard]] int RunAlgorithm(uint32_t timeout);
    uint32_t PollLimit(uint32_t timeout) const;

    [[nodiscard]] int FlashInit(uint32_t address, uint32_t clock);
    [[nodiscard]] int FlashUnInit();
    [[nodiscard]] int FlashEraseChip();
    [[nodiscard]] int FlashEraseSector(uint32_t address);
    [[nodiscard]] int FlashProgramPage(uint32_t address, uint32_t size, uint32_t buffer);

    // The sectors of the loaded device moved by offset, with the ones the range writes into
    // marked touched. True when the device has more sectors than the list takes.
    [[nodiscard]] bool BuildSectorList(const TDownloadRange& range, uint32_t offset);
    const std::vector<TFlashSector>& SectorList() const { return sectors_; }

    // RAM address of the page buffer of the placed algorithm.
    uint32_t PageBufferAddress() const { return ramBase_ + Algorithm().dataEnd; }

    // Counts for tests and the benchmark.
    uint32_t Runs() const { return runs_; }
    uint32_t Polls() const { return polls_; }

private:
    Arm7Engine& engine_;
    Elf& elf_;
    FlashAlgoParams params_;
    std::vector<TFlashSector> sectors_;
    uint32_t ramBase_ = 0, ramSize_ = 0;
    uint32_t runs_ = 0, polls_ = 0;
};

}  // namespace arm7
