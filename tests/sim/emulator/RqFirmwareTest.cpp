// The simulated RQ emulator's own container reader and its preparation from a data folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/MemoryFiles.h"
#include "link/common/LittleEndian.h"
#include "sim/emulator/RqContainer.h"
#include "sim/emulator/RqFirmware.h"
#include "sim/emulator/RqModel.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Entry {
    std::string name;
    int32_t kind;
    Bytes image;
};

// A container as the builder writes it: signature field, count, directory, then each entry's
// image and its sum byte through the kind's transform.
Bytes Container(const std::vector<Entry>& entries) {
    Bytes out = {14, 'R', 'Q', '.', 'F', 'M', 'D', 0x1A, 0x01, 0x00, 0x00, 0x20, 0x05, 0x09, 0x03};
    out.resize(23, 0);
    tslink::AppendLe32(out, static_cast<uint32_t>(entries.size()));
    Bytes data;
    uint32_t offset = static_cast<uint32_t>(27 + 35 * entries.size());
    for (const Entry& e : entries) {
        Bytes stored = e.image;
        uint8_t sum = 0;
        for (uint8_t b : e.image) sum = static_cast<uint8_t>(sum + b);
        stored.push_back(sum);
        if (e.kind == 1)
            for (uint8_t& b : stored) b ^= 0xA5;
        Bytes name(23, 0);
        name[0] = static_cast<uint8_t>(e.name.size());
        std::copy(e.name.begin(), e.name.end(), name.begin() + 1);
        out.insert(out.end(), name.begin(), name.end());
        tslink::AppendLe32(out, offset + static_cast<uint32_t>(data.size()));
        tslink::AppendLe32(out, static_cast<uint32_t>(stored.size()));
        tslink::AppendLe32(out, static_cast<uint32_t>(e.kind));
        data.insert(data.end(), stored.begin(), stored.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + 13 * i);
    return out;
}

}  // namespace

TEST(RqContainer, ReadsEveryEntryWithItsTransformUndone) {
    const Bytes a = Pattern(300, 1), b = Pattern(77, 2);
    std::string error;
    auto entries = sim::ReadRqContainer(
        Container({{"PLAIN", 0, a}, {"XORED", 1, b}, {"OTHER", 5, a}, {"PLAIN", 1, b}, {"NOTHING", 0, {}}}), error);
    ASSERT_TRUE(entries) << error;
    ASSERT_EQ(entries->size(), 5u);
    EXPECT_EQ(sim::FindRqEntry(*entries, "PLAIN")->image, a);
    EXPECT_EQ(sim::FindRqEntry(*entries, "XORED")->image, b);
    EXPECT_FALSE(sim::FindRqEntry(*entries, "OTHER")->Loadable());
    EXPECT_TRUE(sim::FindRqEntry(*entries, "OTHER")->image.empty());
    EXPECT_TRUE(sim::FindRqEntry(*entries, "NOTHING")->image.empty());
    EXPECT_EQ((*entries)[3].image, b);
    EXPECT_EQ(sim::FindRqEntry(*entries, "MISSING"), nullptr);
}

// Each fault refuses the container at once, before any entry is read; a huge count in a file of
// a megabyte is refused by its size alone.
TEST(RqContainer, RefusesWhatIsNotAContainer) {
    const Bytes good = Container({{"ONE", 0, Pattern(40, 3)}, {"TWO", 1, Pattern(20, 4)}});
    const Bytes big = Container({{"ONE", 0, Pattern(1 << 20, 5)}});
    constexpr size_t kFirst = 27, kSecond = 27 + 35, kOffset = 23, kLength = 27;
    auto word = [](size_t at, uint32_t value) { return [=](Bytes& f) { tslink::PutLe32(f.data() + at, value); }; };
    struct Case {
        const char* name;
        Bytes file;
        std::function<void(Bytes&)> patch;
        const char* why;
    } cases[] = {
        {"too short", Bytes(good.begin(), good.begin() + 26), [](Bytes&) {}, "too short"},
        {"signature length 13", good, [](Bytes& f) { f[0] = 13; }, "signature"},
        {"count 0xFFFFFFFF", good, word(23, 0xFFFFFFFF), "entry count -1"},
        {"huge count in a megabyte", big, word(23, 0x7FFFFFFF), "entry count 2147483647"},
        {"a directory longer than the file", good, word(23, 4), "entry count 4"},
        {"offset past the end", good, word(kFirst + kOffset, static_cast<uint32_t>(good.size())), "runs past"},
        {"length past the end", good, word(kSecond + kLength, 22), "runs past"},
        {"negative offset", good, word(kSecond + kOffset, 0x80000000), "runs past"},
        {"negative length", good, word(kSecond + kLength, 0xFFFFFFFF), "runs past"},
        {"name of 23 characters", good, [](Bytes& f) { f[kSecond] = 23; }, "name of 23 characters"},
        {"entries sharing bytes", good,
         [&](Bytes& f) {
             tslink::PutLe32(f.data() + kSecond + kOffset, 0);
             tslink::PutLe32(f.data() + kSecond + kLength, static_cast<uint32_t>(f.size()));
         },
         "more data than the file"},
    };
    for (Case& c : cases) {
        c.patch(c.file);
        std::string error;
        EXPECT_FALSE(sim::ReadRqContainer(c.file, error)) << c.name;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    }
}

namespace {

constexpr const char* kFolder = "C:\\Keil\\C51\\BIN\\";

struct Prepared {
    hosttest::MemoryFiles files;
    sim::EmulatorOptions options;
    std::unique_ptr<sim::RqModel> model;
    std::string error;
    std::optional<sim::RqUsbMonitor> Prepare() {
        model = std::make_unique<sim::RqModel>(options.rq);
        return sim::PrepareRqModel(*model, options, files, kFolder, &error);
    }
};

}  // namespace

// An emulator that already holds what its POD asks for: the identity names the key of its model
// and POD, the monitor record the POD's monitor, and the program memory holds that monitor as
// far as the driver would send it.
TEST(RqFirmware, CurrentStateFromTheCatalogueAndTheContainer) {
    Prepared p;
    p.files.files[std::string(kFolder) + "RQ.FMD"] =
        Container({{"Y3ST51", 1, Pattern(900, 6)}, {"MST51", 0, Pattern(7000, 7)}});
    std::string error;
    ASSERT_TRUE(sim::ParseEmulatorOptions("kind=rq,model=4,pod-row=3,state=current", p.options, error)) << error;
    EXPECT_FALSE(p.Prepare());
    EXPECT_EQ(p.error, "");
    const auto& id = p.model->IdentityRecord();
    EXPECT_EQ(std::string(id.begin() + 5, id.begin() + 5 + id[4]), "Y3ST51");
    EXPECT_EQ(p.model->Parameter(4), 22);
    EXPECT_EQ(p.model->Parameter(5), 0x23);
    EXPECT_EQ(p.model->MonitorProgram(), Pattern(sim::kRqMonitorLimit, 7));
    EXPECT_TRUE(p.model->MonitorMatches());
}

// A Cypress emulator boots the POD's USB monitor, or the fallback one, cut to what the driver
// downloads; a container that is not one leaves it expecting nothing, and says why.
TEST(RqFirmware, UsbMonitorOfACypressEmulator) {
    Prepared p;
    std::string error;
    ASSERT_TRUE(sim::ParseEmulatorOptions("kind=rq,model=16,pod-row=56", p.options, error)) << error;
    const std::string path = std::string(kFolder) + "RQ.FMD";
    p.files.files[path] = Container({{"MON5KPOD51", 1, Pattern(9000, 8)}});
    auto usb = p.Prepare();
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->image, Pattern(sim::kRqUsbMonitorLimit, 8));
    EXPECT_EQ(usb->version, 0x30);

    p.files.files[path] = Container({{"MTR51", 1, Pattern(100, 9)}, {"MON5KPOD51", 1, Pattern(9000, 8)}});
    usb = p.Prepare();
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->image, Pattern(100, 9));

    tslink::PutLe32(p.files.files[path].data() + 23, 0xFFFFFFFF);
    EXPECT_FALSE(p.Prepare());
    EXPECT_NE(p.error.find("entry count"), std::string::npos) << p.error;

    p.files.files.clear();
    EXPECT_FALSE(p.Prepare());
    EXPECT_NE(p.error.find("RQ.FMD"), std::string::npos) << p.error;
}
