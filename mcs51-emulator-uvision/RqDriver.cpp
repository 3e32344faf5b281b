#include "mcs51-emulator-uvision/RqDriver.h"

#include "mcs51-emulator-uvision/PrjOptForm.h"
#include "mcs51-emulator-uvision/umessage.h"
#include "ui/Dialogs.h"

namespace rq {

RqDriver::RqDriver(const RqSeams& seams)
    : seams_(seams),
      messages_(RqMessageTable(), seams.codePage),
      pods_(PodCatalogue()),
      progForm_(seams.ui),
      fmdu_(seams.files, ""),
      notice_(seams.ui, messages_),
      source_(fmdu_, notice_),
      link_(seams.pipes, seams.clock, linkLock_, tslink::kRqPipeParams),
      usb_(seams.usbPort, seams.clock, [this](const std::string& text) { ui::PlainBox(seams_.ui, text); },
           tslink::kEmulatorCyUsb, &seams.events),
      uusb_(link_, source_, messages_, progForm_, seams.clock),
      usbu2_(uusb_, usb_, source_),
      setUp_({uusb_, usbu2_, settings_, clock_, pods_, EmulatorModels(), cpu_, progForm_, messages_, seams.clock}),
      options_{seams.ui, messages_,         seams.files, dataFolder_, database_, EmulatorModels(),
               pods_,    settings_,         clock_,      progForm_,   cpu_} {}

RqDriver::~RqDriver() {
    if (waitMs_) seams_.events.FreeEvent(waitMs_);
}

void RqDriver::EnsureStarted() {
    std::call_once(started_, [this] { EmulatorLibraryMain(); });
}

void RqDriver::MissingDataFile(const char* name) {
    ui::InformationBox(seams_.ui, messages_.MessageText(kMsgDataFileMissing) + "  <" + dataFolder_ + name + ">");
}

void RqDriver::EmulatorLibraryMain() {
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
    if (!dataFolder_.empty()) LoadSettings(seams_.files, dataFolder_, settings_, clock_);
    ReadCpuDescription(seams_.files, dataFolder_, database_, settings_.McuSelection, cpu_);
    waitMs_ = seams_.events.CreateManualResetEvent(kWaitMsEvent);
}

bool RqDriver::IdentifyEmulator() {
    ReadCpuDescription(seams_.files, dataFolder_, database_, settings_.McuSelection, cpu_);
    bool up = setUp_.IdentifyEmulator(*this);
    SaveSettings(seams_.files, dataFolder_, settings_);
    return up;
}

bool RqDriver::ShowProjectOptionsDialog() {
    LoadSettings(seams_.files, dataFolder_, settings_, clock_);
    ReadCpuDescription(seams_.files, dataFolder_, database_, settings_.McuSelection, cpu_);
    bool confirmed = ShowProjectOptions(options_);
    SaveSettings(seams_.files, dataFolder_, settings_);
    return confirmed;
}

void RqDriver::ShowProgressWindow() { progForm_.Show(); }

void RqDriver::HideProgressWindow() { progForm_.Hide(); }

bool RqDriver::ConfirmProjectOptions(const EmulatorFailure& failure) {
    bool confirmed = ShowProjectOptions(options_, failure);
    // The dialog may have chosen another POD or CPU: the next pass follows it.
    ReadCpuDescription(seams_.files, dataFolder_, database_, settings_.McuSelection, cpu_);
    return confirmed;
}

}  // namespace rq
