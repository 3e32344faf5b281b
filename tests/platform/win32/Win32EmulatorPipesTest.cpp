// The emulator pipe seam on Windows: USBLNK.DLL loaded by full path from the module's own folder
// (here the stand-in built beside this program, serving the simulated Y6 emulator over anonymous
// pipes), and a folder without it, where every open gives -1.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "arm-ads/USBU.h"
#include "link/emulator/EmulatorPipeLink.h"
#include "platform/Clock.h"
#include "platform/EmulatorPipes.h"
#include "platform/Lock.h"

namespace {

std::string EmptyFolder() {
    char base[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base, n) + "ts-no-usblnk-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

}  // namespace

TEST(Win32EmulatorPipes, WithoutTheLibraryEveryOpenFailsAndTheLinkIsLost) {
    std::string folder = EmptyFolder();
    auto pipes = platform::Win32EmulatorPipesIn(folder);
    EXPECT_EQ(pipes->OpenWritePipe(), platform::kInvalidPipe);
    EXPECT_EQ(pipes->OpenReadPipe(), platform::kInvalidPipe);

    platform::FakeClock clock;
    platform::RecursiveLock lock;
    tslink::EmulatorPipeLink link(*pipes, clock, lock, tslink::kY6PipeParams);
    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    ads::USBU usbu(link, settings);
    EXPECT_EQ(usbu.ConnectAndReadIdcode(), 0);
    EXPECT_TRUE(link.EmulatorLinkError());
    EXPECT_EQ(clock.Waits(), std::vector<uint32_t>(9, 1));
    RemoveDirectoryA(folder.c_str());
}

TEST(Win32EmulatorPipes, TheStandInBesideTheModuleServesTheEmulator) {
    platform::EmulatorPipes& pipes = platform::Win32EmulatorPipes();
    platform::FakeClock clock;
    platform::RecursiveLock lock;
    tslink::EmulatorPipeLink link(pipes, clock, lock, tslink::kY6PipeParams);
    link.OpenEmulatorLink();
    ASSERT_FALSE(link.EmulatorLinkError());
    EXPECT_NE(link.WritePipe(), platform::kInvalidPipe);
    EXPECT_NE(link.ReadPipe(), platform::kInvalidPipe);

    // A few exchanges through real file writes and reads.
    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    ads::USBU usbu(link, settings);
    usbu.ReadEmulatorInfoBlock();
    EXPECT_EQ(usbu.EmulatorSerialWord(), 0x004E0007u);
    EXPECT_EQ(usbu.ReadEmulatorCell(5), 16);
    uint8_t block[56] = {};
    ASSERT_TRUE(usbu.EmulatorReadMemory(block, 0x40000000, sizeof block));
    for (size_t i = 0; i < sizeof block; ++i) EXPECT_EQ(block[i], static_cast<uint8_t>(i * 3)) << i;
    EXPECT_FALSE(link.EmulatorLinkError());

    // The whole connect, which reopens the pipes, and the target's IDCODE behind the emulator.
    EXPECT_EQ(usbu.ConnectAndReadIdcode(), 0x4F1F0F0F);
    EXPECT_EQ(usbu.FormatTargetVoltage(), " 5.00V");
    EXPECT_TRUE(clock.Waits().empty());
    link.CloseEmulatorLink();
    EXPECT_TRUE(link.EmulatorLinkError());
}
