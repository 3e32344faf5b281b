// Round trips (one request to the probe and its reply) of programming 64 KB (one 64 KB sector of
// the simulated XC166 board, the board's algorithm with 128-byte pages), against the least the
// mailbox protocol allows: per page one parameter-block write, the operation word and flag
// writes, and the polls the loader needs (one read of the flag, which the loader clears at once,
// and one read of the state per round trip the program operation takes, plus the read that finds
// it done):
//   least = 65536 / 128 = 512 pages x (3 writes + 1 + kProgramDelay polls)
// Above that the download spends the loader's and the algorithm's placement in RAM, the start
// handshake, the start and finish operations, which the bench lists. Counts, never time. Exits 1
// when the download fails, the flash does not hold the data, or a round trip is not accounted for.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/HostWindow.h"
#include "sim/ProbeSim.h"
#include "sim/xc166/Xc166Board.h"
#include "ui/ScriptedBackend.h"
#include "xc166-uvision/Xc166Driver.h"
#include "xc166-uvision/Xc166FlashDownload.h"

namespace {

constexpr uint32_t kBytes = 0x10000;
constexpr uint32_t kPage = 128;
constexpr uint32_t kBase = 0xC10000;

}  // namespace

int main() {
    sim::Xc166Board board;
    sim::ProbeSimulator probe;
    probe.attach(&board);
    platform::FakeClock clock;
    platform::FixedCodePage codePage(1252);
    platform::MappedFiles files;
    files.MapDrive('C', "/");
    ui::ScriptedBackend ui;
    platform::QuietHostWindow window;
    xc166::Xc166Driver driver(xc166::DriverSeams{probe, clock, codePage, files, ui, window});
    xc166::Xc166FlashDownload flash(driver);

    std::string uv = std::string("C:") + TS_XC166_UV_PATH;
    std::replace(uv.begin(), uv.end(), '/', '\\');
    tslink::TUvOptionsBlock block{};
    std::snprintf(block.pathText, sizeof block.pathText, "%s", uv.c_str());
    std::snprintf(block.optionText, sizeof block.optionText, "%s",
                  "-O0 -H00(2018B083) -F512 -Q0\"XC256\" -L0C00000 -N040000 -M000000");
    driver.EnumUv3167(&block, 2);
    driver.AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(uintptr_t(1)));
    if (driver.AG_Init(tslink::kAgConnectGroup, nullptr) != 0) {
        std::printf("xc166 flash bench: no connect\n");
        return 1;
    }
    std::vector<uint8_t> data(kBytes);
    for (uint32_t i = 0; i < kBytes; ++i) data[i] = uint8_t(i * 7 + i / 256);
    const tslink::DownloadSpans spans = {{kBase, data.data(), kBytes}};
    if (flash.CheckDownloadRanges(spans) != 0) return 1;

    probe.ResetRecord();
    board.ClearRecord();
    const tslink::FlashStatus result = flash.DownloadToFlash(spans, kBytes);
    const std::vector<std::vector<uint8_t>> requests = probe.Requests();
    const size_t trips = probe.RoundTrips();

    // What the round trips were spent on.
    const auto ops = board.LoaderOperations();
    size_t pages = 0;
    for (const auto& op : ops) pages += op.kind == sim::Xc166FlashLoader::Kind::Program;
    const uint32_t pollsPerPage = 1 + sim::Xc166FlashLoader::kProgramDelay;
    const size_t least = size_t(kBytes / kPage) * (3 + pollsPerPage);
    size_t placement = 0, mailboxWrites = 0, flagPolls = 0, statePolls = 0, other = 0;
    for (const auto& r : requests) {
        const uint32_t address = r.size() >= 4 ? uint32_t(r[1] | r[2] << 8 | r[3] << 16) : 0;
        if (r[0] == tslink::kXcWriteBlock && address >= 0xE00000)
            ++placement;
        else if ((r[0] == tslink::kXcWriteBlock || r[0] == tslink::kXcWriteWord) && address >= 0xFBF2 &&
                 address <= 0xFBF8)
            ++mailboxWrites;
        else if (r[0] == tslink::kXcReadWord && address == 0xFBF4)
            ++flagPolls;
        else if (r[0] == tslink::kXcReadWord && address == 0xFBF2)
            ++statePolls;
        else
            ++other;
    }
    std::printf("XC166 flash download of %u bytes (%zu pages of %u bytes)\n", kBytes, pages, kPage);
    std::printf("  round trips:                    %zu\n", trips);
    std::printf("  least the mailbox allows:       %zu (%u pages x (3 writes + %u polls))\n", least, kBytes / kPage,
                pollsPerPage);
    std::printf("  loader and algorithm placement: %zu\n", placement);
    std::printf("  mailbox writes:                 %zu\n", mailboxWrites);
    std::printf("  flag polls:                     %zu\n", flagPolls);
    std::printf("  state polls:                    %zu\n", statePolls);
    std::printf("  OCDS start-up and the rest:     %zu\n", other);
    const bool programmed = board.Peek(kBase, kBytes) == data;
    if (tslink::Failed(result) || !programmed || pages != kBytes / kPage) {
        std::printf("xc166 flash bench: the download failed\n");
        return 1;
    }
    // Every round trip is in the record and accounted for, and none is below the least.
    if (requests.size() != trips || placement + mailboxWrites + flagPolls + statePolls + other != trips ||
        trips < least)
        return 1;
    return 0;
}
