// RQ_DLL's driver object as uVision drives it, on the simulated RQ emulator behind its pipes: a
// Keil tree's data folder written by the test (a small database, a container with the images of
// the standard POD on a Y3/T, a settings file choosing that POD), the host's hand-over and its
// breakpoint list, and a host that records boxes and posts.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "mcs51-emulator-uvision/RqAgdiDriver.h"
#include "mcs51-emulator-uvision/dll/Deliverable.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "tests/mcs51-emulator-uvision/RqFixture.h"
#include "tests/mcs51-emulator-uvision/RqRig.h"
#include "tests/common/RecordingHost.h"

namespace rqdrivertest {

using rqtest::Bytes;
using rqtest::Pattern;

constexpr uintptr_t kWindow = 0x5150;
constexpr uint32_t kMessageNumber = 0x470;
constexpr const char* kHost = "C:\\Keil\\UV4\\UV4.EXE";

// 0000: MOV DPTR,#0F010h  0003: INC 30h  0005: MOV A,30h  0007: MOVX @DPTR,A  0008: SJMP 0003
const Bytes kProgram = {0x90, 0xF0, 0x10, 0x05, 0x30, 0xE5, 0x30, 0xF0, 0x80, 0xF9};
constexpr uint16_t kLoop = 0x0003;

// Records the caption of each modal form it shows; confirms it while confirm is set.
class DialogUi : public hosttest::RecordingUi {
public:
    bool confirm = true;
    std::vector<std::string> dialogs;
    int ShowModal(ui::Form& form) override {
        dialogs.push_back(form.Caption());
        return confirm ? ui::mrOk : ui::mrCancel;
    }
};

// The data folder and the simulated emulator; Driver() builds the driver object over them.
class RqDriverTest : public rq::testing::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        Put("RQ.MDB", rq::testing::MdbFile({rq::testing::FixtureVendor{"Vendor", {{"CPU51", 0x7FFF}}}}));
        Put("RQ.FMD", rq::testing::FmdFile({{"Y3ST51", 1, rq::testing::StoredFmdData(kImage, 1)},
                                            {"MST51", 0, rq::testing::StoredFmdData(kMonitor, 0)},
                                            {"Y3LS51", 1, rq::testing::StoredFmdData(kImage, 1)},
                                            {"MLS51", 0, rq::testing::StoredFmdData(kMonitor, 0)},
                                            {"Y3LF51", 1, rq::testing::StoredFmdData(kImage, 1)},
                                            {"MLF51", 0, rq::testing::StoredFmdData(kMonitor, 0)}}));
        PutSettings(3);
    }
    void PutSettings(int podRow) {
        rq::TDskSettings s = rq::BlankDskSettings();
        const std::string& signature = rq::DskSignature();
        std::copy(signature.begin(), signature.end(), s.Signature);
        s.PodIndex = podRow - 1;
        s.OscillatorHz = 12000000;
        Put("TARQKEIL.DSK", rq::DskSettingsBytes(s));
    }

public:
    struct Bench {
        rqtest::TraceLog log;
        rqtest::TracingClock clock{log};
        sim::RqModel model;
        sim::EmulatorSimulator pipes{model};
        sim::ProbeSimulator fx2;
        sim::RqCypressPort device{fx2, model};
        platform::FixedCodePage codePage{1252};
        platform::FakeNamedEvents events;
        platform::FixedHostProgram host{kHost};
        DialogUi ui;
        hosttest::RecordingWindow window{kWindow, kMessageNumber};
        std::unique_ptr<rq::RqDeliverable> deliverable;
        rq::RqAgdiDriver* driver = nullptr;
        std::deque<std::unique_ptr<tslink::TUvBreakpoint>> nodes;
        tslink::TUvBreakpoint* head = nullptr;
        uint32_t pcVariable = 0;
        std::vector<std::string> commands;

        // The register view the driver registered last.
        tslink::TRegViewDesc view{};
        int viewRegistrations = 0;

        static Bench* current;
        static void* Callback(int32_t code, void* argument) {
            if (code == tslink::kHostCommand && current && argument)
                current->commands.push_back(static_cast<const char*>(argument));
            if (code == tslink::kHostRegisterView && current && argument) {
                current->view = *static_cast<const tslink::TRegViewDesc*>(argument);
                ++current->viewRegistrations;
            }
            return nullptr;
        }

        Bench(platform::Files& files, const sim::RqSetup& setup) : model(setup) {
            current = this;
            model.ExpectFpgaImage(kImage);
            model.ExpectMonitor(kMonitor);
            model.SetCode(0, kProgram);
            deliverable = std::make_unique<rq::RqDeliverable>(
                rq::RqSeams{files, host, pipes, device, clock, codePage, events, ui}, window);
            driver = &deliverable->Driver();
            driver->Units().EnsureStarted();
        }
        ~Bench() { current = nullptr; }
        // The start as uVision makes it: the enumeration, then the hand-over.
        int32_t Start() {
            tslink::TUvOptionsBlock block{};
            int32_t enumerated = driver->EnumUv351(&block, 2);
            driver->AG_Init(tslink::kAgHostWindow, reinterpret_cast<void*>(kWindow));
            driver->AG_Init(tslink::kAgBreakpointList, &head);
            driver->AG_Init(tslink::kAgPcVariable, &pcVariable);
            driver->AG_Init(tslink::kAgMessageNumber, reinterpret_cast<void*>(uintptr_t(kMessageNumber)));
            driver->AG_Init(tslink::kAgHostCallback, reinterpret_cast<void*>(&Bench::Callback));
            return enumerated;
        }
        uint32_t Connect() { return driver->AG_Init(tslink::kAgConnectGroup, nullptr); }
        uint32_t Read(uint32_t address, Bytes& bytes) {
            tslink::TAgMemAccRecord record{address, 0};
            return driver->AG_MemAcc(1, bytes.data(), &record, uint32_t(bytes.size()));
        }
        uint32_t Write(uint32_t address, Bytes bytes, uint32_t code = 2) {
            tslink::TAgMemAccRecord record{address, 0};
            return driver->AG_MemAcc(code, bytes.data(), &record, uint32_t(bytes.size()));
        }
        uint32_t Reg(uint32_t number) {
            uint32_t v = 0;
            driver->AG_RegAcc(1, number, &v);
            return v;
        }
        uint32_t SetReg(uint32_t number, uint32_t value) { return driver->AG_RegAcc(2, number, &value); }
        // An item of the registered view by group and code.
        tslink::TUvRegItem* ViewItem(uint16_t group, uint16_t code) {
            for (int32_t i = 0; i < view.itemCount; ++i)
                if (view.items[i].group == group && view.items[i].item == code) return &view.items[i];
            return nullptr;
        }
        // An edit through the view's set callback, after the refresh the host makes first.
        int32_t ViewSet(uint16_t group, uint16_t code, uint64_t value) {
            tslink::TUvRegItem* item = ViewItem(group, code);
            tslink::TUvRegItem other{};
            other.group = group;
            other.item = code;
            view.get(item ? item : &other, 0x80000000u);
            return view.set(item ? item : &other, &value);
        }
        void Breakpoint(uint32_t address, int32_t count = 1) {
            auto node = std::make_unique<tslink::TUvBreakpoint>();
            node->address = address;
            node->count = count;
            node->flags = tslink::kBpEnabled;
            driver->AG_BreakFunc(5, 0, &node->address, node.get());
            nodes.push_back(std::move(node));
            head = nullptr;
            for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
                (*it)->next = head;
                head = it->get();
            }
            driver->AG_Init(tslink::kAgBreakpointsChanged1, nullptr);
        }
    };

protected:
    static inline const Bytes kImage = Pattern(900, 1);
    static inline const Bytes kMonitor = Pattern(6144, 2);
};
inline RqDriverTest::Bench* RqDriverTest::Bench::current = nullptr;

inline sim::RqSetup Y3WithStandardPod() {
    sim::RqSetup s;
    s.modelCode = 4;
    for (uint8_t i = 4; i <= 9; ++i) s.goodTimings.insert({1, 0, i, 1});
    return s;
}

// The same emulator with the POD of a catalogue row (its group and the code it reports).
inline sim::RqSetup Y3WithPod(int podRow) {
    sim::RqSetup s = Y3WithStandardPod();
    s.pod = sim::RqPodOfRow(podRow);
    s.podCode = sim::RqPodCodeOfRow(podRow);
    return s;
}

}  // namespace rqdrivertest
