// The firmware container reader: containers written by the tests from the layout, and the
// containers the builder writes (the test fixture and the one delivered with the driver).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "RqFixture.h"
#include "mcs51-emulator-uvision/FMDU.h"
#include "mcs51-emulator-uvision/PodCatalogue.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "platform/CodePage.h"
#include "sim/common/CountingFiles.h"
#include "ui/ScriptedBackend.h"

namespace rq::testing {
namespace {

class RecordedNotice : public FmdEntryNotice {
public:
    // Records each missing-entry name in call order, so tests can check the notice fires once per
    // refused load.
    void MissingEntry(const std::string& name) override { names.push_back(name); }
    std::vector<std::string> names;
};

// Deterministic filler: byte i is seed + 7 * i modulo 256, e.g. seed 5 gives 5, 12, 19; the step
// of 7 keeps neighbouring bytes distinct.
Bytes Sequence(size_t size, uint8_t seed) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
    return out;
}

class FmdReader : public DataFolderTest {
protected:
    void PutFmd(const Bytes& bytes) { Put("RQ.FMD", bytes); }
    // Copies the first LoadedLength bytes of the entry buffer, that is, what the last load
    // delivered.
    Bytes Loaded() const { return Bytes(fmd.EntryData(), fmd.EntryData() + fmd.LoadedLength()); }

    // One reader is used for the whole test, so CurrentIndex and LoadedLength carry over from one
    // load to the next.
    FMDU fmd{files, kFolder};
    RecordedNotice notice;
};

// The reader takes from the file only what it needs: nothing to see that the container exists,
// and for a load the signature and count, the directory and the entry's own bytes.
TEST_F(FmdReader, ALoadReadsTheEntryAloneFromTheFile) {
    const Bytes big = Sequence(1 << 20, 5), small = Sequence(300, 9);
    PutFmd(FmdFile({{"BIG", 1, StoredFmdData(big, 1)},
                    {"SMALL", 0, StoredFmdData(small, 0)},
                    {"OTHER", 1, StoredFmdData(Sequence(5000, 2), 1)}}));
    sim::CountingFiles counting(files);
    FMDU reader(counting, kFolder);
    // Bytes every load reads before the entry data: the signature, the 4-byte entry count and the
    // three directory entries.
    const uint64_t head = kFmdSignatureSize + 4 + 3 * kFmdEntrySize;
    EXPECT_TRUE(reader.FmdExists());
    // Checking that the container exists reads no bytes at all.
    EXPECT_EQ(counting.bytesRead, 0u);
    struct Case {
        const char* name;
        const Bytes& bytes;
    };
    for (const Case& c : {Case{"SMALL", small}, Case{"BIG", big}}) {
        SCOPED_TRACE(c.name);
        counting.bytesRead = 0;
        EXPECT_EQ(reader.LoadFmdEntry(c.name), int32_t(c.bytes.size()));
        EXPECT_EQ(Bytes(reader.EntryData(), reader.EntryData() + reader.LoadedLength()), c.bytes);
        // The entry's stored bytes carry one more than it loads.
        EXPECT_EQ(counting.bytesRead, head + c.bytes.size() + 1);
    }
    counting.bytesRead = 0;
    // An unknown name reads only the head, then gives 0.
    EXPECT_EQ(reader.LoadFmdEntry("NONE"), 0);
    EXPECT_EQ(counting.bytesRead, head);
    // No case reads the file whole, not even the 1 MB entry.
    EXPECT_EQ(counting.wholeReads, 0);
}

TEST_F(FmdReader, ExistsOnlyWhenPresentAndNotEmpty) {
    // A missing file and a zero-length file both count as absent. FileSizeAtCheck keeps the size
    // seen at the last check, 3 here.
    EXPECT_FALSE(fmd.FmdExists());
    PutFmd({});
    EXPECT_FALSE(fmd.FmdExists());
    PutFmd({1, 2, 3});
    EXPECT_TRUE(fmd.FmdExists());
    EXPECT_EQ(fmd.FileSizeAtCheck(), 3);
}

TEST_F(FmdReader, BothKindsLoadTheirPlainBytesLessTheLastByte) {
    Bytes plain = Sequence(300, 3), other = Sequence(77, 200);
    PutFmd(FmdFile({{"PLAIN", 0, StoredFmdData(plain, 0)}, {"XORED", 1, StoredFmdData(other, 1)}}));
    // Kinds 0 and 1 both give back the original bytes without the stored extra byte. Afterwards
    // the reader is closed and CurrentIndex is 0, the directory position of PLAIN.
    EXPECT_EQ(fmd.LoadFmdEntry("XORED", notice), 77);
    EXPECT_EQ(Loaded(), other);
    EXPECT_EQ(fmd.LoadFmdEntry("PLAIN", notice), 300);
    EXPECT_EQ(Loaded(), plain);
    EXPECT_EQ(fmd.CurrentIndex(), 0);
    EXPECT_TRUE(notice.names.empty());
    EXPECT_FALSE(fmd.IsOpen());
}

TEST_F(FmdReader, NamesAreComparedExactly) {
    PutFmd(FmdFile({{"HK51", 0, StoredFmdData({1}, 0)}, {"Y3HK51", 0, StoredFmdData({2, 3}, 0)}}));
    fmd.OpenFmd();
    ASSERT_TRUE(fmd.IsOpen());
    EXPECT_EQ(fmd.EntryCount(), 2);
    // FindFmdEntry returns the stored length, or 0 when nothing matches: a prefix, another case or
    // a trailing space does not match.
    EXPECT_EQ(fmd.FindFmdEntry("HK5"), 0);
    EXPECT_EQ(fmd.FindFmdEntry("hk51"), 0);
    EXPECT_EQ(fmd.FindFmdEntry("HK51 "), 0);
    // Y3HK51 stores its 2 bytes plus the extra one, hence 3. It becomes entry 1, and reading goes
    // on from its first data byte, 2.
    EXPECT_EQ(fmd.FindFmdEntry("Y3HK51"), 3);
    EXPECT_EQ(fmd.CurrentIndex(), 1);
    EXPECT_EQ(fmd.ReadFmdByte(), 2);
    EXPECT_EQ(fmd.FindFmdEntry(std::string(23, 'A')), 0);
}

// Containers that load nothing; with its message the loader says so once.
TEST_F(FmdReader, RefusedContainersAndEntriesLoadNothing) {
    // The entry data is valid in every case, so only the container itself decides each refusal.
    const Bytes good = StoredFmdData(Sequence(40, 1), 0);
    const Bytes emptyContainer = FmdFile({});
    const std::string text = "RQ.FMD\x1A\x01\x00\x00\x20\x05\x09\x03";
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"signature length byte 13 with the same text", FmdFile({{"E", 0, good}}, std::string(1, '\x0D') + text)},
        {"signature length byte 15", FmdFile({{"E", 0, good}}, std::string(1, '\x0F') + text + "X")},
        {"one signature byte off", FmdFile({{"E", 0, good}}, std::string("\x0E" "RQ.FMD\x1A\x01\x00\x00\x20\x05\x09\x04", 15))},
        {"file shorter than the signature", Bytes{0x0E, 'R', 'Q'}},
        {"no entry count", Bytes(emptyContainer.begin(), emptyContainer.begin() + 25)},
        {"negative count", FmdFile({{"E", 0, good}}, FmdSignature(), -1)},
        {"directory larger than the file", FmdFile({{"E", 0, good}}, FmdSignature(), 3)},
        {"huge count", FmdFile({{"E", 0, good}}, FmdSignature(), 0x7FFFFFFF)},
        {"entry missing", FmdFile({{"F", 0, good}})},
        {"kind 2", FmdFile({{"E", 2, good}})},
        {"kind -1", FmdFile({{"E", -1, good}})},
        {"length 0", FmdFile({{"E", 0, good, -1, 0}})},
        {"negative length", FmdFile({{"E", 0, good, -1, -5}})},
        {"offset past the end", FmdFile({{"E", 0, good, 100000, -1}})},
        {"negative offset", FmdFile({{"E", 0, good, -2, -1}})},
        {"data running past the end", FmdFile({{"E", 0, good, -1, 42}})},
        {"length beyond the buffer", FmdFile({{"E", 0, good, -1, kFmdEntryBufferSize + 1}})},
        {"offset + length past 2 GB", FmdFile({{"E", 0, good, 0x7FFFFFF0, 0x7FFFFFF0}})},
    };
    // Each case loads 0. With the notice passed, the name is reported once; the second load,
    // without a notice, reports nothing more.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutFmd(c.file);
        notice.names.clear();
        EXPECT_EQ(fmd.LoadFmdEntry("E", notice), 0);
        EXPECT_EQ(notice.names, std::vector<std::string>{"E"});
        EXPECT_EQ(fmd.LoadFmdEntry("E"), 0);
        EXPECT_EQ(notice.names.size(), 1u);
    }
}

TEST_F(FmdReader, MissingContainerLoadsNothingAndSaysSo) {
    // Without a container file the load gives 0 and reports the name it was asked for.
    EXPECT_EQ(fmd.LoadFmdEntry("ANY", notice), 0);
    EXPECT_EQ(notice.names, std::vector<std::string>{"ANY"});
}

TEST_F(FmdReader, ShortEntriesLoadWithLengthZero) {
    PutFmd(FmdFile({{"ONE", 0, {0x55}}, {"ZERO", 0, {}}}));
    // ONE stores only the extra byte, so it loads 0 bytes yet counts as found and raises no
    // notice; ZERO, which stores nothing, also gives 0.
    EXPECT_EQ(fmd.LoadFmdEntry("ONE", notice), 0);
    EXPECT_TRUE(notice.names.empty());
    EXPECT_EQ(fmd.LoadFmdEntry("ZERO"), 0);
}

TEST_F(FmdReader, AFailedLoadLeavesNoLengthOfTheLastOne) {
    PutFmd(FmdFile({{"A", 1, StoredFmdData(Sequence(10, 0), 1)}, {"B", 7, StoredFmdData(Sequence(10, 0), 0)}}));
    EXPECT_EQ(fmd.LoadFmdEntry("A"), 10);
    // B's kind 7 is refused, and LoadedLength drops to 0 instead of keeping A's 10.
    EXPECT_EQ(fmd.LoadFmdEntry("B"), 0);
    EXPECT_EQ(fmd.LoadedLength(), 0);
}

TEST_F(FmdReader, TheBufferTakesEntriesUpToItsSize) {
    Bytes big(kFmdEntryBufferSize, 0x3C);
    PutFmd(FmdFile({{"BIG", 0, big}}));
    // A stored length equal to the buffer size fits and yields size − 1 bytes; with one byte more
    // the load is refused with the notice.
    EXPECT_EQ(fmd.LoadFmdEntry("BIG", notice), kFmdEntryBufferSize - 1);
    EXPECT_EQ(fmd.EntryData()[kFmdEntryBufferSize - 2], 0x3C);
    big.push_back(0);
    PutFmd(FmdFile({{"BIG", 0, big}}));
    EXPECT_EQ(fmd.LoadFmdEntry("BIG", notice), 0);
    EXPECT_EQ(notice.names.size(), 1u);
}

TEST_F(FmdReader, EntriesMayShareAndOverlapTheirData) {
    Bytes data = StoredFmdData(Sequence(20, 9), 0);
    // B's offset, 27 + 2 * 35, is where data begins after the signature, the count and two 35-byte
    // directory entries. It points into A's data, so B's 11 stored bytes load as A's first 10.
    PutFmd(FmdFile({{"A", 0, data}, {"B", 0, {}, 27 + 2 * 35, 11}}));
    EXPECT_EQ(fmd.LoadFmdEntry("B"), 10);
    EXPECT_EQ(Loaded(), Sequence(10, 9));
}

TEST(FmdEntryBoxTest, OneInformationBoxWithBothTexts) {
    ui::ScriptedBackend backend;
    platform::FixedCodePage cp(1252);
    tslink::Messages messages(RqMessageTable(), cp);
    FmdEntryBox box(backend, messages);
    box.MissingEntry("Y3HK51");
    ASSERT_EQ(backend.Boxes().size(), 1u);
    EXPECT_EQ(backend.Boxes()[0].kind, ui::BoxKind::Information);
    // The box is raised once, as Information, with two texts joined by a line break.
    EXPECT_EQ(backend.Boxes()[0].text,
              "Hardware configration file not found or file format error\n"
              "the development mode will be changed to TARQ simulator");
}

// The builder's fixture container: every kind through the builder and the reader.
TEST(FmdBuilder, KindsRoundTripThroughBuilderAndReader) {
    platform::MappedFiles files;
    // Drive C is mapped to the fixture folder, so the reader finds the container at the root of C.
    files.MapDrive('C', TS_RQ_FIXTURE_DIR);
    FMDU fmd(files, "C:\\");
    struct Case {
        const char* name;
        const char* file;
        int32_t kind;
    };
    for (const Case& c : {Case{"PLAIN", "plain.bin", 0}, Case{"XORED", "xored.bin", 1}, Case{"TEXT", "text.txt", 1}}) {
        SCOPED_TRACE(c.name);
        Bytes source = ReadHostFile(std::string(TS_RQ_FIXTURE_SOURCE_DIR) + "/" + c.file);
        ASSERT_FALSE(source.empty());
        // Each entry must load exactly its source file's bytes and keep its directory kind; TEXT
        // is stored as kind 1.
        ASSERT_EQ(fmd.LoadFmdEntry(c.name), static_cast<int32_t>(source.size()));
        EXPECT_EQ(Bytes(fmd.EntryData(), fmd.EntryData() + fmd.LoadedLength()), source);
        EXPECT_EQ(fmd.CurrentEntry().kind, c.kind);
    }
    // These names give 0.
    EXPECT_EQ(fmd.LoadFmdEntry("OTHERKIND"), 0);
    EXPECT_EQ(fmd.LoadFmdEntry("EMPTY"), 0);
}

// The container delivered with the driver holds every image the driver can ask for, at its size.
TEST(DeliveredFmd, HoldsEveryImageTheCatalogueCanAskFor) {
    std::set<std::string> fpga, monitors;
    const PodTable& pods = PodCatalogue();
    const bool flagValues[] = {false, true};
    // Catalogue rows start at 1, and empty rows are skipped.
    for (int row = 1; row <= kPodRows; ++row) {
        const TPodType& pod = pods[static_cast<size_t>(row)];
        if (pod.Empty()) continue;
        monitors.insert(pod.MonitorKey);
        for (int emulator = 1; emulator <= kEmulatorModelRows; ++emulator) {
            // Only emulators whose bit is set in the pod's EmulatorSet count. Model code 16
            // selects family 2, others 0, and each of the eight flag combinations yields a key.
            if (!(pod.EmulatorSet >> emulator & 1)) continue;
            uint8_t family = EmulatorModels()[static_cast<size_t>(emulator)].ModelCode == 16 ? 2 : 0;
            for (bool lv : flagValues)
                for (bool lu : flagValues)
                    for (bool sf : flagValues)
                        fpga.insert(FpgaImageKey(pod.FpgaKey, family, emulator - 1, {lv, lu, sf}));
        }
    }
    std::map<std::string, int32_t> expected;  // name -> stored length
    // Every FPGA image stores 155041 bytes and every monitor 6145. 0 marks the two Cypress
    // firmwares, whose length is only bounded.
    for (const std::string& k : fpga) expected[k] = 155041;
    for (const std::string& k : monitors) expected[k] = 6145;
    // The trainers' monitor and the fallback are what the Cypress emulators boot: a firmware
    // download takes 4097 to 8176 bytes.
    expected["MTR51"] = 0;
    expected["MON5KPOD51"] = 0;

    platform::MappedFiles files;
    files.MapDrive('C', TS_RQ_DATA_DIR);
    FMDU fmd(files, "C:\\");
    fmd.OpenFmd();
    ASSERT_TRUE(fmd.IsOpen());
    std::ostringstream missing;
    for (const auto& [name, stored] : expected) {
        int32_t length = fmd.FindFmdEntry(name);
        if (length == 0) missing << name << " ";
        else if (stored != 0) EXPECT_EQ(length, stored) << name;
        else EXPECT_TRUE(length >= 4098 && length <= 8177) << name << " " << length;
        EXPECT_LE(name.size(), 16u) << name;
    }
    EXPECT_EQ(missing.str(), "") << "add these to data/rq/RQ.FMD.manifest";
    // Equal counts mean the container holds no entry outside the expected set.
    EXPECT_EQ(fmd.EntryCount(), static_cast<int32_t>(expected.size())) << "entries the driver never asks for";

    // Each image differs from the others: a test that configures the wrong one notices.
    auto head = [&](const std::string& name) {
        Bytes out;
        // An absent entry gives an empty vector, which the size check then catches.
        if (fmd.FindFmdEntry(name) > 0)
            for (int i = 0; i < 256; ++i) out.push_back(fmd.ReadFmdByte());
        return out;
    };
    Bytes a = head("Y3HK51"), b = head("Y6HK51");
    EXPECT_EQ(a.size(), 256u);
    // The first 32 bytes are left out, and the rest of the two images must differ.
    EXPECT_NE(Bytes(a.begin() + 32, a.end()), Bytes(b.begin() + 32, b.end()));
}

}  // namespace
}  // namespace rq::testing
