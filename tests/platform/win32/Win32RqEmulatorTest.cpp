// The RQ emulator link through the Win32 pipe seam: the stand-in USBLNK.DLL serving the RQ model
// (a copy of it loaded from a folder of its own, so that it is set up apart from the Y6 one the
// other tests use), and a folder without it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "link/emulator/EmulatorPipeLink.h"
#include "mcs51-emulator-uvision/UUSB.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/EmulatorPipes.h"
#include "platform/Lock.h"

namespace {

std::string TempFolder(const std::string& name) {
    char base[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base, n) + name + "-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string OwnFolder() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path, n);
    return full.substr(0, full.find_last_of("\\/"));
}

class Entries : public rq::FmdEntrySource {
public:
    int32_t LoadEntry(const std::string&, bool) override { return 0; }
    uint8_t* Buffer() override { return buffer_.data(); }
    size_t BufferSize() const override { return buffer_.size(); }

private:
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4096, 0);
};

class NoProgress : public tslink::ProgressSteps {
public:
    void ShowProgress(uint16_t, const std::string&) override {}
    void StepProgress() override {}
    void CloseProgress() override {}
};

// The RQ command set over one pipe seam.
struct RqOverPipes {
    platform::FakeClock clock;
    platform::RecursiveLock lock;
    platform::FixedCodePage codePage{1252};
    tslink::Messages messages{rq::RqMessageTable(), codePage};
    Entries entries;
    NoProgress progress;
    tslink::EmulatorPipeLink link;
    rq::UUSB uusb{link, entries, messages, progress, clock};
    explicit RqOverPipes(platform::EmulatorPipes& pipes) : link(pipes, clock, lock, tslink::kRqPipeParams) {}
};

}  // namespace

TEST(Win32RqEmulator, WithoutTheLibraryTheHandlesAreInvalidAndTheFirstExchangeLatchesKindOne) {
    std::string folder = TempFolder("ts-rq-no-usblnk");
    auto pipes = platform::Win32EmulatorPipesIn(folder);
    RqOverPipes rig(*pipes);
    rig.link.OpenEmulatorLink();
    EXPECT_EQ(rig.link.ReadPipe(), platform::kInvalidPipe);
    EXPECT_EQ(rig.link.WritePipe(), platform::kInvalidPipe);
    EXPECT_TRUE(rig.link.EmulatorLinkOpen());
    EXPECT_FALSE(rig.link.EmulatorLinkError());
    EXPECT_EQ(rig.clock.Waits(), (std::vector<uint32_t>{1, 1}));
    rig.uusb.ReadEmulatorBlock();
    EXPECT_TRUE(rig.link.EmulatorLinkError());
    EXPECT_EQ(rig.link.EmulatorErrorKind(), tslink::kErrorKindExchange);
    RemoveDirectoryA(folder.c_str());
}

TEST(Win32RqEmulator, TheStandInServesTheRqModel) {
    std::string folder = TempFolder("ts-rq-usblnk");
    std::string copy = folder + "\\USBLNK.DLL";
    ASSERT_TRUE(CopyFileA((OwnFolder() + "\\USBLNK.DLL").c_str(), copy.c_str(), FALSE));
    _putenv("TS_EMULATOR=kind=rq,model=5,serial=321");
    {
        // The stand-in's serving threads outlive the link's close: the library stays loaded for
        // the rest of the process, as the driver's own does.
        static platform::EmulatorPipes* pipes = platform::Win32EmulatorPipesIn(folder).release();
        RqOverPipes rig(*pipes);
        rig.link.OpenEmulatorLink();
        ASSERT_FALSE(rig.link.EmulatorLinkError());
        EXPECT_TRUE(rig.clock.Waits().empty());

        EXPECT_TRUE(rig.uusb.ReadIdentity());
        EXPECT_EQ(rig.uusb.FamilyDigit(), 0);
        rig.uusb.ReadEmulatorBlock();
        tslink::EmulatorSerial serial = tslink::DecodeEmulatorSerial(
            static_cast<uint32_t>(rig.uusb.EmulatorInfoBlock()[4] | rig.uusb.EmulatorInfoBlock()[5] << 8 |
                                  rig.uusb.EmulatorInfoBlock()[6] << 16 | rig.uusb.EmulatorInfoBlock()[7] << 24));
        EXPECT_EQ(serial.modelCode, 5u);
        EXPECT_EQ(serial.number, 321u);

        // A block out and back through real file writes and reads.
        for (uint32_t a = 0; a < 300; ++a) rig.uusb.XdataMirror()[0x1000 + a] = static_cast<uint8_t>(a * 3);
        EXPECT_TRUE(rig.uusb.EmulatorWriteXdata(0x1000, 300));
        std::fill(rig.uusb.XdataMirror().begin(), rig.uusb.XdataMirror().end(), 0);
        EXPECT_TRUE(rig.uusb.EmulatorReadXdata(0x1000, 300));
        for (uint32_t a = 0; a < 300; ++a) ASSERT_EQ(rig.uusb.XdataMirror()[0x1000 + a], static_cast<uint8_t>(a * 3)) << a;
        EXPECT_FALSE(rig.link.EmulatorLinkError());
        rig.link.CloseEmulatorLink();
    }
    _putenv("TS_EMULATOR=");
}
