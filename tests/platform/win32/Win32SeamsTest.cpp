// The Win32 clock, lock, code page and file seams.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Lock.h"

namespace {

std::string TempFolder() {
    char base[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base, n) + "ts-win-link-" + std::to_string(GetCurrentProcessId());
    return folder;
}

}  // namespace

TEST(Win32Seams, FilesOnTheRealFileSystem) {
    platform::Files& files = platform::SystemFiles();
    std::string root = TempFolder();
    std::string flash = root + "\\Keil\\ARM\\Flash";
    ASSERT_TRUE(files.MakeFolder(flash));
    EXPECT_TRUE(files.IsDirectory(root + "\\Keil"));

    const std::vector<uint8_t> data{0, 1, 2, 0xFF, 0x80};
    ASSERT_TRUE(files.WriteAll(flash + "\\A.FLX", data));
    ASSERT_TRUE(files.WriteAll(flash + "\\b.flx", {}));
    ASSERT_TRUE(files.WriteAll(flash + "\\notes.txt", {'x'}));
    ASSERT_TRUE(files.MakeFolder(flash + "\\sub.flx"));
    EXPECT_EQ(files.ReadAll(flash + "\\A.FLX"), data);
    EXPECT_EQ(files.ReadAll(flash + "\\b.flx"), std::vector<uint8_t>{});
    EXPECT_FALSE(files.ReadAll(flash + "\\missing.flx"));
    // A part of a file: cut where the file ends, nothing past it; the size without a read.
    EXPECT_EQ(files.ReadPart(flash + "\\A.FLX", 1, 3), (std::vector<uint8_t>{1, 2, 0xFF}));
    EXPECT_EQ(files.ReadPart(flash + "\\A.FLX", 3, 10), (std::vector<uint8_t>{0xFF, 0x80}));
    EXPECT_EQ(files.ReadPart(flash + "\\A.FLX", 5, 1), std::vector<uint8_t>{});
    EXPECT_FALSE(files.ReadPart(flash + "\\missing.flx", 0, 1));
    EXPECT_EQ(files.FileSize(flash + "\\A.FLX"), 5u);
    EXPECT_EQ(files.FileSize(flash + "\\b.flx"), 0u);
    EXPECT_FALSE(files.FileSize(flash + "\\missing.flx"));
    EXPECT_FALSE(files.FileSize(flash + "\\sub.flx"));
    EXPECT_EQ(files.List(flash, "*.FLX"), (std::vector<std::string>{"A.FLX", "b.flx"}));
    EXPECT_EQ(files.List(flash + "\\", "?.flx"), (std::vector<std::string>{"A.FLX", "b.flx"}));
    EXPECT_EQ(files.ListFolders(root + "\\Keil\\ARM"), std::vector<std::string>{"Flash"});

    EXPECT_TRUE(files.Rename(flash + "\\notes.txt", flash + "\\A.FLX"));  // replaces
    EXPECT_EQ(files.ReadAll(flash + "\\A.FLX"), std::vector<uint8_t>{'x'});
    EXPECT_FALSE(files.Exists(flash + "\\notes.txt"));

    for (const char* name : {"A.FLX", "b.flx"}) EXPECT_TRUE(files.Remove(flash + "\\" + name));
    EXPECT_TRUE(files.Remove(flash + "\\sub.flx"));
    EXPECT_TRUE(files.Remove(flash));
    EXPECT_TRUE(files.Remove(root + "\\Keil\\ARM"));
    EXPECT_TRUE(files.Remove(root + "\\Keil"));
    EXPECT_TRUE(files.Remove(root));
    EXPECT_FALSE(files.Exists(root));
}

TEST(Win32Seams, DriveProbeRaisesNoDialog) {
    platform::Files& files = platform::SystemFiles();
    UINT before = SetErrorMode(0);
    EXPECT_TRUE(files.DriveReady('C'));
    // A letter with no drive behind it answers false at once (a dialog would hang the test).
    char missing = 0;
    DWORD drives = GetLogicalDrives();
    for (char c = 'Q'; c <= 'Y'; ++c)
        if (!(drives & (1u << (c - 'A')))) { missing = c; break; }
    if (missing) {
        EXPECT_FALSE(files.DriveReady(missing));
    }
    // The process's own error mode is given back.
    EXPECT_EQ(SetErrorMode(before), 0u);
}

TEST(Win32Seams, CodePageConversionsRoundTrip) {
    struct Case {
        uint32_t cp;
        std::string utf8;
        std::string ansi;
    } cases[] = {
        {936, "\xE8\xBF\x9E\xE6\x8E\xA5", "\xC1\xAC\xBD\xD3"},  // two Chinese characters in GBK
        {1252, "caf\xC3\xA9", "caf\xE9"},
        {1252, "plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        EXPECT_EQ(platform::Utf8ToAnsi(c.utf8, c.cp), c.ansi);
        EXPECT_EQ(platform::AnsiToUtf8(c.ansi, c.cp), c.utf8);
    }
    EXPECT_EQ(platform::Utf8ToAnsi("\xE8\xBF\x9E", 1252), "?");
    EXPECT_EQ(platform::SystemCodePage().GetACP(), GetACP());
}

TEST(Win32Seams, LockIsRecursiveAndExcludesOtherThreads) {
    platform::RecursiveLock lock;
    lock.lock();
    EXPECT_TRUE(lock.try_lock());  // re-entered by the owner
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = lock.try_lock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
    lock.unlock();
    lock.unlock();
    std::thread again([&] {
        otherGotIt = lock.try_lock();
        if (otherGotIt) lock.unlock();
    });
    again.join();
    EXPECT_TRUE(otherGotIt);
}

// The one test that sleeps for real: the seam's sleep must pass the time it names, and the tick
// count must see it (less one tick of the system timer, at most 16 ms), but not a lot more.
TEST(Win32Seams, ClockTicksForward) {
    platform::Clock& clock = platform::SystemClock();
    constexpr uint32_t kSleepMs = 200;
    uint32_t before = clock.TickCount();
    clock.SleepMs(kSleepMs);
    uint32_t elapsed = clock.TickCount() - before;
    EXPECT_GE(elapsed, kSleepMs - 16u);
    EXPECT_LT(elapsed, kSleepMs + 10000u) << "a loaded machine may be slow, not this slow";
}
