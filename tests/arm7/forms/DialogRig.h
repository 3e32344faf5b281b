// The ARM7 setup dialog wired as the driver wires it: the settings unit, the simulated probe
// behind the real probe link, algorithm files and JTAG.INI on a drive C: mapped onto a scratch
// folder, and the scripted backend that plays the user.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "arm7/forms/AdvancedARM7.h"
#include "arm7/Arm7Messages.h"
#include "link/probe/ArmMessageTable.h"
#include "arm7/forms/SetOptForm.h"
#include "arm7-uvision/SetOptU.h"
#include "tests/common/ElfBuilder.h"
#include "link/probe/USBCypress.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "sim/ProbeSim.h"
#include "sim/ScriptedArm7.h"
#include "ui/Dialogs.h"
#include "ui/ScriptedBackend.h"

namespace dialogtest {

namespace fs = std::filesystem;

// The tool folder the rig passes as the host's path when parsing options and opening setup.
constexpr const char* kUvPath = "C:\\Keil\\ARM\\BIN";
// Algorithm files are written here; the rig's constructor creates the folder on the mapped drive.
constexpr const char* kFlashDir = "C:\\Keil\\ARM\\BIN\\Flash";

// A scratch folder that goes away with the test.
struct Scratch {
    fs::path root;
    // Shared by every Scratch in the process. Each construction takes the next number, so two
    // Scratch objects in one test (as in DirRig) get distinct folders.
    static inline int count_ = 0;
    Scratch() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Named after the running test's suite and name, or "x" when no test is running.
        root = fs::temp_directory_path() /
               ("ts-setup-" + std::string(info ? info->test_suite_name() : "x") + "-" +
                std::string(info ? info->name() : "x") + "-" + std::to_string(++count_));
        // Clears anything left under the same name before creating the folder afresh.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    // Uses the error_code overload so a failed removal cannot throw from the destructor.
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Members are built in declaration order, and the order matters: usb needs probe, clock and
// usbBoxes; u2 needs unit's probe settings; context refers to ui, messages, unit, elf, files, jtag
// and hardware; dialog comes last because it takes context.
struct DialogRig {
    Scratch scratch;
    platform::MappedFiles files;
    platform::FixedCodePage codePage;
    tslink::Messages messages;
    ui::ScriptedBackend ui;
    arm7::SettingsUnit unit;
    sim::ProbeSimulator probe;
    sim::ScriptedArm7 core;
    platform::FakeClock clock;
    std::vector<std::string> usbBoxes;
    tslink::USBCypress usb{probe, clock, [this](const std::string& text) { usbBoxes.push_back(text); }};
    tslink::USBU2 u2{usb, clock, unit.settings.probe};
    arm7::Elf elf{files};
    tslink::JtagDeviceList jtag;
    tslink::ProbeHardware hardware{u2};
    arm7::SetupContext context{ui, messages, unit, elf, files, jtag, hardware};
    arm7::SetupDialog dialog{context};

    // codePage is declared before messages, so it is built from cp before messages uses it; 1252
    // is the default.
    explicit DialogRig(uint32_t cp = 1252) : codePage(cp), messages(tslink::kArmMessageTable, codePage) {
        files.MapDrive('C', scratch.root.string());
        fs::create_directories(Host(kFlashDir));
        // Drive state is initialized before the simulated core is attached and the probe identity
        // is set.
        arm7::InitDriverState(unit);
        probe.attach(&core);
        probe.SetIdentityWords(0x0113002Du, 0);  // model 1, 2007-03, number 45
        // The probe's target-voltage byte; FormUnitsTest shows 64 formatted as "1.19V".
        probe.SetTargetVoltageByte(64);
    }

    // Translates a path on a mapped drive letter into the real path inside the scratch folder.
    fs::path Host(const std::string& windowsPath) { return fs::path(files.HostPath(windowsPath)); }

    // Writes the bytes in binary mode, replacing any earlier file at that path.
    void WriteFile(const std::string& windowsPath, const std::vector<uint8_t>& bytes) {
        std::ofstream out(Host(windowsPath), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // An algorithm file in the Flash folder with this device description.
    void Algorithm(const std::string& file, const std::string& deviceName, uint16_t type, uint32_t base,
                   uint32_t size) {
        std::vector<uint8_t> device = flashtest::DeviceBytes(type, base, size, 256, {{0x2000, 0}});
        // Bytes 2 to 129 are cleared first, so a name shorter than 128 bytes ends in zeros after
        // the copy.
        std::fill(device.begin() + 2, device.begin() + 130, 0);
        std::copy(deviceName.begin(), deviceName.end(), device.begin() + 2);
        // Wraps the device description in an algorithm ELF and stores it in the Flash folder.
        WriteFile(std::string(kFlashDir) + "\\" + file, flashtest::AlgorithmElf(device).Build());
    }

    void JtagIni(const std::string& text) {
        WriteFile("C:\\Keil\\ARM\\JTAG.INI", std::vector<uint8_t>(text.begin(), text.end()));
    }

    // Parses with a crystal of 10000000, the same value OpenSetup passes to the host block.
    void Parse(const std::string& options) { arm7::ParseOptionString(unit.settings, 10000000, kUvPath, options); }

    arm7::TSetOpt& SetOpt() { return dialog.SetOpt(); }
    const arm7::TDriverSettings& S() const { return unit.settings; }

    // DllUv3Cap with code 1 as uVision calls it; the option buffer holds the string.
    struct UvHost {
        tslink::TUvOptionsBlock block{};
        std::string path = kUvPath;
        char buffer[tslink::kOptionBufferSize];
    };
    int32_t OpenSetup(UvHost& host, const std::string& options) {
        // The buffer is zero-filled before the copy, so an option string shorter than the buffer
        // ends in a terminator.
        std::fill(std::begin(host.buffer), std::end(host.buffer), '\0');
        std::copy(options.begin(), options.end(), host.buffer);
        host.block.toolPath = host.path.c_str();
        host.block.optionBuffer = host.buffer;
        host.block.crystal = 10000000;
        tslink::SetupBoxes boxes;
        boxes.tooLong = messages.MessageText(arm7::kMsgOptionsTooLong);
        // The error callback shows its text through the scripted backend, so a test can expect the
        // box.
        return arm7::DllUv3CapImpl(1, &host.block, unit, dialog, boxes,
                                   [this](const std::string& text) { ui::ErrorBox(ui, text); });
    }
};

}  // namespace dialogtest
