// On Windows: the host program's path comes from the process, the data folder from it, and the
// settings file is replaced through the Win32 file seam.
#include <gtest/gtest.h>

#include <filesystem>

#include "mcs51-emulator-uvision/DataFolder.h"
#include "mcs51-emulator-uvision/DskSettings.h"
#include "platform/HostProgram.h"

namespace {

// The test executable's path begins with a drive letter. The data folder is the parent of its
// folder plus "C51\BIN\".
TEST(RqWindows, HostProgramIsThisProcesssExecutable) {
    std::string path = platform::SystemHostProgram().FullPath();
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path[1], ':');
    EXPECT_EQ(path[2], '\\');
    EXPECT_NE(path.find("rq_win_tests"), std::string::npos) << path;
    std::string folder = rq::FindDataFolder(platform::SystemHostProgram());
    // Cutting at the last backslash drops the file name. Keeping up to and including the next
    // backslash gives the parent folder.
    std::string parent = path.substr(0, path.rfind('\\'));
    parent = parent.substr(0, parent.rfind('\\') + 1);
    EXPECT_EQ(folder, parent + "C51\\BIN\\");
}

TEST(RqWindows, SaveReplacesTheSettingsFile) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "rq-win-settings";
    std::filesystem::create_directories(dir);
    std::string folder = dir.string() + "\\";
    platform::Files& files = platform::SystemFiles();
    // A 10-byte file is too short, so the load fails and fills in defaults. The save must then
    // replace the existing file through the Win32 seam, leaving no temp file behind.
    ASSERT_TRUE(files.WriteAll(folder + rq::kSettingsFileName, std::vector<uint8_t>(10, 0xAA)));

    rq::TDskSettings settings = rq::BlankDskSettings();
    rq::TClockSettings clock{};
    EXPECT_FALSE(rq::LoadSettings(files, folder, settings, clock));
    settings.PodIndex = 55;
    ASSERT_TRUE(rq::SaveSettings(files, folder, settings));
    rq::TDskSettings again = rq::BlankDskSettings();
    EXPECT_TRUE(rq::LoadSettings(files, folder, again, clock));
    EXPECT_EQ(again.PodIndex, 55);
    EXPECT_FALSE(files.Exists(folder + rq::kSettingsTempFileName));
    std::filesystem::remove_all(dir);
}

}  // namespace
