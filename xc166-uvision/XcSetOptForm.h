// The XC166 driver's setup dialog (TSetOpt): probe information, JTAG clock and voltage, the JTAG
// device (automatic through JTAG.INI or one manual device with its IR length), the cache and flash
// download options and the table of algorithm rows, each tied to a record-format .FLX file, with
// the algorithm chooser. It edits the live settings record; DllUv3Cap keeps the snapshot that
// Cancel restores.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/probe/AG_DLL_DEF.h"
#include "link/forms/AlgorithmRows.h"
#include "link/common/FlxReader.h"
#include "link/forms/ProbePanel.h"
#include "link/forms/ProbeSetupForm.h"
#include "link/forms/SetupDialogPort.h"
#include "link/forms/uFlashAlgoFile.h"
#include "link/common/umessage.h"
#include "platform/Files.h"
#include "ui/Backend.h"
#include "ui/Form.h"
#include "xc166-uvision/Xc166Driver.h"
#include "xc166-uvision/Xc166Settings.h"

namespace xc166 {

// What the setup dialog works with; everything belongs to the driver.
struct SetupContext {
    ui::Backend& backend;
    const tslink::Messages& messages;
    TDriverSettings& settings;
    tslink::FlxReader& reader;         // loads the algorithm files of the tool folder's Flash folder
    platform::Files& files;            // the Flash folder's listing, JTAG.INI
    tslink::JtagDeviceList& jtag;      // the JTAG.INI device list
    tslink::DialogHardware& hardware;  // reconnects and reads the IDCODE; what the panel shows
};

// Device types of an algorithm: 1 on-chip flash, 2 to 5 external flash; every other value counts
// as 0 ("Unknow").
int DeviceTypeValue(int type);
// Message 150 + DeviceTypeValue(type).
std::string DeviceTypeText(const tslink::Messages& messages, int type);

class TSetOpt : public tslink::ProbeSetupForm {
public:
    TSetOpt(SetupContext& context, tslink::TfFlashAlgoFile& chooser);

    // Sets every control from the settings; loads each configured algorithm once and moves the
    // rows that load to the front, in their order (row value and Size from their files).
    void FillSetupDialog();
    // Rebuilds the -O and -F words from the controls (nothing while the dialog is being filled).
    void ReadSetupDialog() override;
    void ShowOptionFlags();
    void ShowProbeInfo() override;
    // Shows the Start, Size and Offset of the grid row (grid row 1 when out of range).
    void ShowAlgorithmRow(int gridRow) { rows_.ShowRow(gridRow); }
    // The .FLX files of the Flash folder (at most kAlgorithmFilesMax).
    void ListAlgorithmFiles();
    // Fills the chooser with the listed files that load.
    void FillAlgoFileDialog();
    const std::vector<std::string>& AlgorithmFiles() const { return algoFiles_; }

    // Handlers (the grid, Remove and the row edits are the rows').
    void bAddClick();
    void cIgnoreClick() { ReadSetupDialog(); }
    void cCacheMemoryClick() { ReadSetupDialog(); }
    void cCacheSFRClick() { ReadSetupDialog(); }
    void cEraseClick() { ReadSetupDialog(); }
    void cProgramClick() { ReadSetupDialog(); }
    void cVerifyClick() { ReadSetupDialog(); }
    void cRunClick() { ReadSetupDialog(); }
    void eDeviceNameExit() { StoreDeviceName(S().devices[0].name, kNameText); }
    void eIRLenExit();

private:
    TDriverSettings& S() const { return context_.settings; }
    void BuildControls();
    void SetCaptions();
    // The check boxes tied to bits of the -O and -F words.
    std::vector<FlagBox> FlagBoxes() const;
    bool LoadAlgorithm(const std::string& fileName, tslink::AlgorithmInfo& info);

    SetupContext& context_;
    using Rows = tslink::AlgorithmRows<TXcFlashRow, kFlashRows>;
    Rows rows_;
    tslink::TfFlashAlgoFile& chooser_;
    std::vector<std::string> algoFiles_;
};

// The setup dialog as DllUv3Cap reaches it: the two forms, which live as long as the driver.
class SetupDialog : public tslink::SetupDialogPort<TDriverSettings> {
public:
    explicit SetupDialog(SetupContext& context);
    ~SetupDialog() override;

    // The probe reads the IDCODE into the record's probe part.
    void ConnectAndReadIdcode(TDriverSettings&) override { (void)context_.hardware.ConnectAndReadIdcode(); }
    bool ShowModal(TDriverSettings& s) override;

    TSetOpt& SetOpt() { return *setOpt_; }
    tslink::TfFlashAlgoFile& FlashAlgoFile() { return *chooser_; }

private:
    SetupContext& context_;
    std::unique_ptr<tslink::TfFlashAlgoFile> chooser_;
    std::unique_ptr<TSetOpt> setOpt_;
};

// The driver's setup dialog with what it owns: Install() makes DllUv3Cap show it.
class Xc166SetupDialog {
public:
    explicit Xc166SetupDialog(Xc166Driver& driver);
    void Install();
    SetupDialog& Dialog() { return dialog_; }

private:
    Xc166Driver& driver_;
    tslink::FlxReader reader_;
    tslink::JtagDeviceList jtag_;
    tslink::ProbeHardware hardware_;
    SetupContext context_;
    SetupDialog dialog_;
};

}  // namespace xc166
