// The project option dialog of the RQ emulator driver: the emulator model, the POD, the CPU
// vendor and CPU, the oscillator and, for the trainer POD, the emulation mode; its button opens
// the chosen POD's CPU option dialog. Every list click writes the selections into the settings
// at once, and Cancel does not undo them.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mcs51-emulator-uvision/CpuOptionForm.h"
#include "mcs51-emulator-uvision/OptionContext.h"
#include "ui/Form.h"

namespace rq {

// What a failed emulator check leaves for the dialog's title.
struct EmulatorFailure {
    int32_t kind = 0;         // the link's error kind
    std::string reportedPod;  // the name of the POD the emulator reported (kind 5)
};

// The title for an error kind: 0 message 1674, 1 1661, 3 1667, 4 1663, 5 1664 and ": " and the
// reported POD, 6 1665, 7 1666, any other 1668.
std::string FailureCaption(const tslink::Messages& messages, const EmulatorFailure& failure);

// The oscillator text as a number of Hz: an optional sign and decimal digits that fit 32 bits.
std::optional<int32_t> ParseOscillatorText(const std::string& text);

// The CPU option dialog of a POD row and its option kind; none for the other rows and kinds.
std::unique_ptr<CpuOptionForm> CreateCpuOptionDialog(OptionContext& context, int podRow, uint16_t optionKind);

class TPrjOptF : public ui::Form {
public:
    static constexpr size_t kVendorMapSize = 200;
    static constexpr size_t kCpuMapSize = 400;
    static constexpr int16_t kNotANumber = 666;

    // failure: the emulator check that failed before the dialog is shown, if one did.
    explicit TPrjOptF(OptionContext& context, std::optional<EmulatorFailure> failure = std::nullopt);

    // Fills every control from the settings, sets the captions (the failure's in the title) and
    // brings the clock settings in line with the oscillator.
    void PrepareProjectOptions();
    // fromSettings false: the list selections are taken into the settings first. Then the four
    // lists are filled from the settings.
    void LoadProjectOptions(bool fromSettings);
    // Takes the controls into the settings; kNotANumber when the oscillator text is not a number
    // (the oscillator, emulator and POD then keep their values), else 0. A POD of another family
    // than the one the dialog opened with clears the low-voltage flag and refills the form.
    int16_t StoreProjectOptions();
    // The chosen CPU's description block from RQ.MDB (withList: unused).
    void ReadCpuDescription(bool withList);

    uint8_t PodFamilyAtOpen() const { return podFamilyAtOpen_; }
    // The Family of the chosen POD row becomes the one the dialog compares with.
    void TakePodFamily();
    // Vendor numbers and MCU numbers in list order.
    const std::vector<uint16_t>& VendorMap() const { return vendorMap_; }
    const std::vector<int16_t>& CpuMap() const { return cpuMap_; }

    // Handlers.
    void ListBoxEmuClick() { LoadProjectOptions(false); }
    void ListBoxPODClick() { LoadProjectOptions(false); }
    void ListBoxCPUClick() { LoadProjectOptions(false); }
    void VendorListChange() { LoadProjectOptions(false); }
    void ProjectOptionChange();
    void BtnCPUOptClick();

private:
    TDskSettings& S() const { return context_.settings; }
    std::string Msg(uint16_t number) const { return context_.messages.MessageText(number); }
    void BuildControls();
    void SetCaptions();
    // The emulator and POD rows of the list selections; a selection that matches no row leaves
    // the stored index as it is.
    void TakeRowSelections();
    uint8_t FamilyOfRow(int64_t row) const;
    bool VendorOffers(int32_t vendor, uint32_t mask) const;

    OptionContext& context_;
    std::optional<EmulatorFailure> failure_;
    uint8_t podFamilyAtOpen_ = 0;
    std::vector<uint16_t> vendorMap_;
    std::vector<int16_t> cpuMap_;
};

// Shows the project option dialog modally: DllUv3Cap does (it loads the settings file before and
// saves it after, whatever the result), and so does a failed identification, which passes its
// error kind for the title and keeps the link marked as lost. Cancel: false, with the settings as
// the list clicks left them. OK: the controls are stored and the result is true.
bool ShowProjectOptions(OptionContext& context, const std::optional<EmulatorFailure>& failure = std::nullopt);

}  // namespace rq
