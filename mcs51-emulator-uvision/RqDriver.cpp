/*
 * Builds every unit of the driver over the platform seams and answers the host's setup exports.
 * The first export call runs the start-up once. It reads the data folder, the MCU database and the
 * FMD file, then the settings and the chosen CPU's description. Until both data files are found,
 * every export answers 0. Identification and the project option dialog both re-read the CPU
 * description from the current McuSelection, and both save the settings file afterwards.
 */
#include "mcs51-emulator-uvision/RqDriver.h"

#include "link/agdi/AgdiHost.h"
#include "mcs51-emulator-uvision/PrjOptForm.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "ui/Dialogs.h"

namespace rq {

// Members are built in their declaration order, and each one here only takes members declared
// before it, so reordering the fields in the class would hand out unbuilt objects.
RqDriver::RqDriver(const RqSeams& seams)
    : seams_(seams),
      messages_(RqMessageTable(), seams.codePage),
      pods_(PodCatalogue()),
      progForm_(seams.ui),
      fmdu_(seams.files, ""),
      notice_(seams.ui, messages_),
      source_(fmdu_, notice_),
      link_(seams.pipes, seams.clock, linkLock_, tslink::kRqPipeParams),
      usb_(
          seams.usbPort, seams.clock, [this](const std::string& text) { ui::PlainBox(seams_.ui, text); },
          tslink::kEmulatorCyUsb, &seams.events),
      uusb_(link_, source_, messages_, progForm_, seams.clock),
      usbu2_(uusb_, usb_, source_),
      setUp_({uusb_, usbu2_, settings_, clock_, pods_, EmulatorModels(), cpu_, progForm_, messages_, seams.clock}),
      options_{seams.ui, messages_, seams.files, dataFolder_, database_, EmulatorModels(),
               pods_,    settings_, clock_,      progForm_,   cpu_} {}

RqDriver::~RqDriver() {
    // waitMs_ stays 0 unless the start-up created the event, so only a created handle is freed.
    if (waitMs_) seams_.events.FreeEvent(waitMs_);
}

void RqDriver::EnsureStarted() {
    std::call_once(started_, [this] { EmulatorLibraryMain(); });
}

void RqDriver::MissingDataFile(const char* name) {
    ui::InformationBox(seams_.ui, messages_.MessageText(kMsgDataFileMissing) + "  <" + dataFolder_ + name + ">");
}

void RqDriver::EmulatorLibraryMain() {
    // ready_ becomes true only when the folder is found, RQ.MDB reads and RQ.FMD exists; a missing
    // folder is reported as a missing database.
    ready_ = false;
    uusb_.OpenEmulatorLink();
    // The host program's folder comes from its full path, not from a command line cut at a blank.
    dataFolder_ = FindDataFolder(seams_.hostProgram);
    fmdu_.SetDataFolder(dataFolder_);
    if (dataFolder_.empty() || !ReadMcuDatabase(seams_.files, dataFolder_, database_))
        MissingDataFile(kMcuDatabaseFileName);
    else if (fmdu_.FmdExists())
        ready_ = true;
    else
        MissingDataFile(kFmdFileName);
    // The settings load whenever the folder is known, even when the driver is not ready.
    if (!dataFolder_.empty()) LoadSettings(seams_.files, dataFolder_, settings_, clock_);
    ReadCpuDescription(seams_.files, dataFolder_, database_, settings_.McuSelection, cpu_);
    waitMs_ = seams_.events.CreateManualResetEvent(kWaitMsEvent);
}

bool RqDriver::IdentifyEmulator() {
    // The identification sets the emulator up anew (a CPU left running is stopped there): nothing
    // the images knew of its memory is taken over.
    uusb_.ForgetMirrors();
    ReadCpuDescription(seams_.files, dataFolder_, database_, settings_.McuSelection, cpu_);
    bool up = setUp_.IdentifyEmulator(*this);
    SaveSettings(seams_.files, dataFolder_, settings_);
    return up;
}

bool RqDriver::Reidentify() {
    // With dialogAfterFailure_ false, ConfirmProjectOptions returns false at once, so a failure
    // during reidentification shows no dialog; the flag is then restored.
    dialogAfterFailure_ = false;
    bool up = IdentifyEmulator();
    dialogAfterFailure_ = true;
    return up;
}

bool RqDriver::ShowProjectOptionsDialog() {
    LoadSettings(seams_.files, dataFolder_, settings_, clock_);
    ReadCpuDescription(seams_.files, dataFolder_, database_, settings_.McuSelection, cpu_);
    // After a failed identification or a lost link the dialog's title names the failure.
    std::optional<EmulatorFailure> failure;
    // The title names a failure only while the link error is latched; kind 5 also carries the POD
    // name the emulator reported.
    if (uusb_.EmulatorLinkError())
        failure = EmulatorFailure{uusb_.EmulatorErrorKind(), setUp_.Identification().podText};
    bool confirmed = ShowProjectOptions(options_, failure);
    SaveSettings(seams_.files, dataFolder_, settings_);
    return confirmed;
}

int32_t RqDriver::DllUv3Cap(uint32_t code) {
    EnsureStarted();
    // Before readiness every code, the family query included, answers 0.
    if (!ready_) return 0;
    if (code == tslink::kUv3CapFamily) return kFamily8051;
    if (code != tslink::kUv3CapSetup) return 0;
    // The flag is readable through DialogActive while the modal dialog runs.
    dialogActive_ = true;
    bool confirmed = ShowProjectOptionsDialog();
    dialogActive_ = false;
    return confirmed ? 1 : 0;
}

int32_t RqDriver::EnumUv351(uint32_t code) {
    EnsureStarted();
    if (!ready_ || code != tslink::kEnumUvParse) return 0;
    if (IdentifyEmulator()) return kFamily8051;
    seams_.ui.ShowBox(ui::BoxKind::Error, ui::BoxButtons::Ok, "", EnumFailureText());
    return 0;
}

std::string RqDriver::EnumFailureText() const {
    if (messages_.UseChinese()) return "请检查仿真器、仿真头及其设置!";
    return "Please check the emulator, the POD and their settings!";
}

void RqDriver::ShowProgressWindow() { progForm_.Show(); }

void RqDriver::HideProgressWindow() { progForm_.Hide(); }

bool RqDriver::ConfirmProjectOptions(const EmulatorFailure& failure) {
    if (!dialogAfterFailure_) return false;
    bool confirmed = ShowProjectOptions(options_, failure);
    // The dialog may have chosen another POD or CPU: the next pass follows it.
    ReadCpuDescription(seams_.files, dataFolder_, database_, settings_.McuSelection, cpu_);
    return confirmed;
}

}  // namespace rq
