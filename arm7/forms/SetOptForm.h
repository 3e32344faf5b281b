// The ARM7 driver's setup dialog (TSetOpt): probe information, JTAG clock and voltage, JTAG
// device, cache and flash download options, the RAM and folder of the flash algorithms and the
// table of algorithm rows, with the algorithm chooser and the folder chooser. It edits the live
// settings record; DllUv3Cap takes the snapshot that Cancel restores.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arm7/ELF.h"
#include "arm7/forms/SetupTypes.h"
#include "link/probe/AG_DLL_DEF.h"
#include "link/forms/AlgorithmRows.h"
#include "link/forms/ProbePanel.h"
#include "link/forms/ProbeSetupForm.h"
#include "link/forms/SetupDialogPort.h"
#include "link/probe/USBU2.h"
#include "link/forms/uFlashAlgoFile.h"
#include "link/common/umessage.h"
#include "platform/Files.h"
#include "ui/Backend.h"
#include "ui/Form.h"

namespace arm7 {

class TAdvancedForm;

// What the setup dialogs work with; everything belongs to the driver.
struct SetupContext {
    ui::Backend& backend;
    const tslink::Messages& messages;
    SettingsUnit& unit;                // the settings record and the chip list
    Elf& elf;                          // loads the algorithm files
    platform::Files& files;            // algorithm folder, JTAG.INI, folder chooser
    tslink::JtagDeviceList& jtag;      // the JTAG.INI device list
    tslink::DialogHardware& hardware;  // reconnects and reads the IDCODE; what the panel shows
};

using tslink::kAlgorithmFilesMax;

// Device types of an algorithm: 1 on-chip, 2 to 4 external flash of 8, 16 or 32 bits; every
// other value is kept and shown as 0 ("Unknow").
int DeviceTypeValue(int type);
// Message 150 + DeviceTypeValue(type).
std::string DeviceTypeText(const tslink::Messages& messages, int type);

class TSetOpt : public tslink::ProbeSetupForm {
public:
    TSetOpt(SetupContext& context, tslink::TfFlashAlgoFile& chooser, TAdvancedForm& advanced);

    // Sets every control from the settings; loads each configured algorithm once and moves the
    // rows that load to the front, in their order.
    void FillSetupDialog();
    // Rebuilds the -O and -F words from the controls (nothing while the dialog is being filled).
    void ReadSetupDialog() override;
    void ShowOptionFlags();
    void ShowProbeInfo() override;
    // Shows the Start, Size and Offset of the grid row (grid row 1 when out of range).
    void ShowAlgorithmRow(int gridRow) { rows_.ShowRow(gridRow); }
    // The .FLX files of the algorithm folder (sorted, at most kAlgorithmFilesMax).
    void ListAlgorithmFiles();
    // Fills the chooser with the listed files that load.
    void FillAlgoFileDialog();
    const std::vector<std::string>& AlgorithmFiles() const { return algoFiles_; }

    // The name of the JTAG device (as the record keeps it, in the ANSI code page) and its chip id.
    std::string JtagDeviceName();
    int32_t JtagDeviceChipId();

    // Handlers (the grid, Remove and the row edits are the rows').
    void bAddClick();
    void cCacheMemoryClick() { ReadSetupDialog(); }
    void cCacheCodeClick() { ReadSetupDialog(); }
    void EraseSelectClick() { ReadSetupDialog(); }
    void cProgramClick() { ReadSetupDialog(); }
    void cVerifyClick() { ReadSetupDialog(); }
    void cRunClick() { ReadSetupDialog(); }
    void eDeviceNameExit() { StoreDeviceName(S().devices[0].name, kNameText); }
    void eDeviceTypeExit() { StoreDeviceType(S().devices[0].type); }
    void eAStartExit();
    void eASizeExit();
    void eXtalExit();
    void eAlgoDirectoryExit();
    void DirBtnClick();
    void bAdvancedClick();

private:
    TDriverSettings& S() const { return context_.unit.settings; }
    void BuildControls();
    void SetCaptions();
    // The check boxes tied to bits of the -O and -F words.
    std::vector<FlagBox> FlagBoxes() const;
    bool LoadAlgorithm(const std::string& fileName, tslink::AlgorithmInfo& info);
    // Parses an edit into a value: the old value stays when the text is not a number; the edit
    // shows the value again.
    void ParseInto(const std::string& edit, int32_t& value);

    SetupContext& context_;
    using Rows = tslink::AlgorithmRows<TFlashRange, kFlashRanges>;
    Rows rows_;
    tslink::TfFlashAlgoFile& chooser_;
    TAdvancedForm& advanced_;
    std::vector<std::string> algoFiles_;
};

// The setup dialog as the setup entries reach it: the three forms, which live as long as the
// dialog.
class SetupDialog : public tslink::SetupDialogPort<TDriverSettings> {
public:
    explicit SetupDialog(SetupContext& context);
    ~SetupDialog() override;

    void ConnectAndReadIdcode(TDriverSettings& s) override;
    bool ShowModal(TDriverSettings& s) override;

    TSetOpt& SetOpt() { return *setOpt_; }
    tslink::TfFlashAlgoFile& FlashAlgoFile() { return *chooser_; }
    TAdvancedForm& AdvancedForm() { return *advanced_; }

private:
    SetupContext& context_;
    std::unique_ptr<tslink::TfFlashAlgoFile> chooser_;
    std::unique_ptr<TAdvancedForm> advanced_;
    std::unique_ptr<TSetOpt> setOpt_;
};

}  // namespace arm7
