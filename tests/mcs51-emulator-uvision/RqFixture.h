// Small fixtures for the RQ driver's data files: a data folder on a mapped drive, and containers
// and databases written from their layouts.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/common/LittleEndian.h"
#include "mcs51-emulator-uvision/CY22393.h"
#include "platform/Files.h"
#include "tests/mcs51-emulator-uvision/MdbFixture.h"

namespace rq::testing {

namespace fs = std::filesystem;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A data folder C:\Keil\C51\BIN\ on a drive C mapped onto a fresh scratch folder of this test.
class DataFolderTest : public ::testing::Test {
protected:
    static constexpr const char* kFolder = "C:\\Keil\\C51\\BIN\\";

    void SetUp() override {
        const char* tmp = std::getenv("TEST_TMPDIR");
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / ("rq-" + name);
        fs::remove_all(root);
        fs::create_directories(root / "Keil" / "C51" / "BIN");
        files.MapDrive('C', root.string());
    }
    void TearDown() override { fs::remove_all(root); }

    std::string Path(const std::string& name) const { return std::string(kFolder) + name; }
    void Put(const std::string& name, const Bytes& bytes) { ASSERT_TRUE(files.WriteAll(Path(name), bytes)); }
    Bytes Get(const std::string& name) { return files.ReadAll(Path(name)).value_or(Bytes()); }

    fs::path root;
    platform::MappedFiles files;
};

// One entry of a container written by a test: the directory fields and the stored bytes.
struct FmdFixtureEntry {
    std::string name;
    int32_t kind = 0;
    Bytes stored;           // the bytes as they lie in the file (already transformed)
    int64_t offset = -1;    // -1: placed after the directory, in order
    int64_t length = -1;    // -1: the stored size
};

// The stored form of plain data: the data and its 8-bit sum, XOR 0xA5 for kind 1.
inline Bytes StoredFmdData(const Bytes& plain, int32_t kind) {
    Bytes out = plain;
    uint8_t sum = 0;
    for (uint8_t b : plain) sum = static_cast<uint8_t>(sum + b);
    out.push_back(sum);
    if (kind == 1)
        for (uint8_t& b : out) b ^= 0xA5;
    return out;
}

constexpr int64_t kEntryCount = INT64_MIN;  // the count field holds the number of entries

// A container from its layout: signature field, count, directory, data.
inline Bytes FmdFile(const std::vector<FmdFixtureEntry>& entries, const std::string& signature = std::string(
                                                                        "\x0E" "RQ.FMD\x1A\x01\x00\x00\x20\x05\x09\x03", 15),
                     int64_t count = kEntryCount) {
    Bytes out(signature.begin(), signature.end());
    out.resize(23, 0);
    tslink::AppendLe32(out, static_cast<uint32_t>(count == kEntryCount ? static_cast<int64_t>(entries.size()) : count));
    size_t offset = 27 + 35 * entries.size();
    for (const FmdFixtureEntry& e : entries) {
        Bytes field(23, 0);
        field[0] = static_cast<uint8_t>(e.name.size());
        for (size_t i = 0; i < e.name.size() && i < 22; ++i) field[1 + i] = static_cast<uint8_t>(e.name[i]);
        out.insert(out.end(), field.begin(), field.end());
        tslink::AppendLe32(out, static_cast<uint32_t>(e.offset == -1 ? static_cast<int64_t>(offset) : e.offset));
        tslink::AppendLe32(out, static_cast<uint32_t>(e.length == -1 ? static_cast<int64_t>(e.stored.size()) : e.length));
        tslink::AppendLe32(out, static_cast<uint32_t>(e.kind));
        offset += e.stored.size();
    }
    for (const FmdFixtureEntry& e : entries) out.insert(out.end(), e.stored.begin(), e.stored.end());
    return out;
}

// The progress window as the clock set-up drives it, recorded.
class RecordedProgress : public ClockProgress {
public:
    void ShowProgress(uint16_t steps, const std::string& caption) override {
        shown.push_back(caption);
        this->steps = steps;
    }
    void StepProgress() override { ++stepped; }
    void CloseProgress() override { ++closed; }

    std::vector<std::string> shown;
    uint16_t steps = 0;
    int stepped = 0;
    int closed = 0;
};

inline Bytes ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace rq::testing
