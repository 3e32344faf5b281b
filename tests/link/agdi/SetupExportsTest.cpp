// The one setup flow of DllUv3Cap and the EnumUv export over a small record: the codes, the
// record restored on Cancel and on a string too long for the host's buffer, the boxes a driver may
// give or leave out, and the order of the steps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/agdi/SetupExports.h"

namespace {

using tslink::SetupBoxes;
using tslink::SetupParts;
using tslink::TUvOptionsBlock;

constexpr int32_t kFamily = 4711;

// A driver's record in small: what the option string carries and what the connect reads.
struct Record {
    std::string options;
    int32_t idcode = 0;
};

// A driver's parts as a test double: each step is logged; the reader takes the option text and
// reports the switches it was told to refuse; the dialog types its text and answers OK or Cancel.
struct Rig : tslink::SetupDialogPort<Record> {
    Record record;
    std::vector<std::string> steps;
    std::vector<std::string> refused;
    std::string typed = " -X1";
    bool ok = true;
    std::string path = "C:\\Tools\\BIN";
    std::vector<char> buffer = std::vector<char>(tslink::kOptionBufferSize, '\0');
    TUvOptionsBlock block{};

    explicit Rig(const std::string& project) {
        std::memcpy(buffer.data(), project.data(), project.size());
        block.toolPath = path.c_str();
        block.optionBuffer = buffer.data();
    }
    std::string Buffer() const { return buffer.data(); }

    void ConnectAndReadIdcode(Record& r) override {
        steps.push_back("connect");
        r.idcode = 0x4F1F0F0F;
    }
    bool ShowModal(Record& r) override {
        steps.push_back("dialog");
        r.options = typed;
        return ok;
    }

    SetupParts<Record> Parts(const SetupBoxes& boxes) {
        SetupParts<Record> p;
        p.family = kFamily;
        p.settings = &record;
        p.readOptions = [this](const TUvOptionsBlock&, const tslink::UvOptions& o) {
            steps.push_back("read " + o.pathText);
            record.options = o.optionText;
            return refused;
        };
        p.dialog = this;
        p.storeOptions = [this](const Record& r, char* out) {
            steps.push_back("store");
            if (r.options.size() >= tslink::kOptionBufferSize) return false;
            std::memcpy(out, r.options.c_str(), r.options.size() + 1);
            return true;
        };
        p.showError = [this](const std::string& text) { steps.push_back("box " + text); };
        p.boxes = boxes;
        return p;
    }
};

SetupBoxes Boxes() {
    SetupBoxes b;
    b.tooLong = "too long";
    b.ignored = "Ignored: ";
    return b;
}

TEST(SetupExports, CodesOtherThanTheSetupAnswerWithoutAStep) {
    const struct {
        uint32_t code;
        int32_t answer;
    } cases[] = {{100, 1}, {109, 1}, {2, kFamily}, {0, 0}, {3, 0}, {101, 0}, {111, 0}, {0xFFFF, 0}};
    for (const auto& c : cases) {
        Rig rig(" -P");
        EXPECT_EQ(tslink::RunDllUv3Cap(c.code, &rig.block, rig.Parts(Boxes())), c.answer) << c.code;
        EXPECT_TRUE(rig.steps.empty()) << c.code;
        EXPECT_EQ(rig.Buffer(), " -P");
    }
}

TEST(SetupExports, TheSetupRestoresTheRecordUnlessTheStringIsStored) {
    const std::string tooLong(tslink::kOptionBufferSize, 'x');
    const struct {
        const char* what;
        bool ok;
        std::string typed;
        bool boxes;
        int32_t answer;
        std::vector<std::string> lastSteps;  // after read and connect
    } cases[] = {
        {"OK stores the string", true, " -X1", true, 1, {"dialog", "store"}},
        {"Cancel", false, " -X1", true, 0, {"dialog"}},
        {"too long with its box", true, tooLong, true, 0, {"dialog", "store", "box too long"}},
        {"too long in silence", true, tooLong, false, 0, {"dialog", "store"}},
    };
    for (uint32_t code : {1u, 110u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(code));
            Rig rig(" -P");
            rig.record.idcode = -1;  // the last connect's, before the project is read
            rig.ok = c.ok;
            rig.typed = c.typed;
            EXPECT_EQ(tslink::RunDllUv3Cap(code, &rig.block, rig.Parts(c.boxes ? Boxes() : SetupBoxes{})), c.answer);
            std::vector<std::string> steps = {"read C:\\Tools\\BIN", "connect"};
            steps.insert(steps.end(), c.lastSteps.begin(), c.lastSteps.end());
            EXPECT_EQ(rig.steps, steps);
            if (c.answer) {
                EXPECT_EQ(rig.Buffer(), " -X1");
                EXPECT_EQ(rig.record.options, " -X1");
                EXPECT_EQ(rig.record.idcode, 0x4F1F0F0F);
            } else {
                // The buffer as the host gave it; the record as read from it, the IDCODE the
                // connect read for the dialog undone with the rest.
                EXPECT_EQ(rig.Buffer(), " -P");
                EXPECT_EQ(rig.record.options, " -P");
                EXPECT_EQ(rig.record.idcode, -1);
            }
        }
    }
}

// A project string longer than the host's buffer comes as a buffer full to its last byte, without
// a NUL: the record read from its first 1023 characters is never stored over it.
TEST(SetupExports, AProjectStringThatFilledTheBufferIsNeverStoredOver) {
    const std::string full(tslink::kOptionBufferSize, 'p');
    const std::string fits(tslink::kOptionBufferSize - 1, 'p');
    const struct {
        const char* what;
        const std::string& project;
        bool ok;
        int32_t answer;
        std::vector<std::string> lastSteps;  // after read and connect
    } cases[] = {
        {"OK on a string that did not fit", full, true, 0, {"dialog", "box too long"}},
        {"Cancel on a string that did not fit", full, false, 0, {"dialog"}},
        {"OK on a string of 1023 characters", fits, true, 1, {"dialog", "store"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(c.project);
        rig.ok = c.ok;
        const std::vector<char> before = rig.buffer;
        EXPECT_EQ(tslink::RunDllUv3Cap(1, &rig.block, rig.Parts(Boxes())), c.answer);
        std::vector<std::string> steps = {"read C:\\Tools\\BIN", "connect"};
        steps.insert(steps.end(), c.lastSteps.begin(), c.lastSteps.end());
        EXPECT_EQ(rig.steps, steps);
        if (c.answer) continue;
        EXPECT_EQ(rig.buffer, before);
        EXPECT_EQ(rig.record.options, fits) << "the record as read";
    }
}

TEST(SetupExports, RefusedSwitchesAreShownBeforeTheConnectWhenTheDriverGivesTheBox) {
    const struct {
        std::vector<std::string> refused;
        bool boxes;
        std::vector<std::string> steps;
    } cases[] = {
        {{"-G0A(\"x\")", "-Q1\"..\\up\""},
         true,
         {"read C:\\Tools\\BIN", "box Ignored: -G0A(\"x\") -Q1\"..\\up\"", "connect", "dialog", "store"}},
        {{"-G0A(\"x\")"}, false, {"read C:\\Tools\\BIN", "connect", "dialog", "store"}},
        {{}, true, {"read C:\\Tools\\BIN", "connect", "dialog", "store"}},
    };
    for (const auto& c : cases) {
        Rig rig(" -P");
        rig.refused = c.refused;
        EXPECT_EQ(tslink::RunDllUv3Cap(1, &rig.block, rig.Parts(c.boxes ? Boxes() : SetupBoxes{})), 1);
        EXPECT_EQ(rig.steps, c.steps);
    }
}

TEST(SetupExports, RefusedSwitchesFromAChineseHostAreShownAsOurText) {
    // "..\算法" in GBK, as uVision hands it over under code page 936.
    EXPECT_EQ(tslink::IgnoredSwitchesText("Ignored: ", {"-O1", "-Q1\"..\\\xCB\xE3\xB7\xA8\""}, 936),
              "Ignored: -O1 -Q1\"..\\\u7B97\u6CD5\"");
}

TEST(SetupExports, NilBlockOrBufferIsRefusedBeforeAnyStep) {
    Rig rig(" -P");
    EXPECT_EQ(tslink::RunDllUv3Cap(1, nullptr, rig.Parts(Boxes())), 0);
    rig.block.optionBuffer = nullptr;
    EXPECT_EQ(tslink::RunDllUv3Cap(110, &rig.block, rig.Parts(Boxes())), 0);
    EXPECT_TRUE(rig.steps.empty());
}

TEST(SetupExports, EnumUvReadsTheInlineTextsAtCodeTwoOnly) {
    Rig rig(" -P");
    std::strcpy(rig.block.pathText, "D:\\Inline\\BIN");
    std::strcpy(rig.block.optionText, " -I");
    const auto read = rig.Parts({}).readOptions;
    EXPECT_EQ(tslink::RunEnumUv(&rig.block, 1, kFamily, read), 0);
    EXPECT_EQ(tslink::RunEnumUv(nullptr, 2, kFamily, read), 0);
    EXPECT_TRUE(rig.steps.empty());
    EXPECT_EQ(tslink::RunEnumUv(&rig.block, 2, kFamily, read), kFamily);
    EXPECT_EQ(rig.steps, std::vector<std::string>{"read D:\\Inline\\BIN"});
    EXPECT_EQ(rig.record.options, " -I");
}

}  // namespace
