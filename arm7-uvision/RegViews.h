// The ARM7 register views: the group and item tables handed to uVision with HostCallback code 3,
// and the two callbacks that format an item (refreshing the driver's copy of the registers first)
// and write an edited value back into the driver's register block.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arm7/ArmCoreState.h"
#include "link/agdi/AgdiHost.h"
#include "link/agdi/RegView.h"

namespace arm7 {

constexpr size_t kRegViewGroups = 8;
constexpr size_t kRegViewItems = 110;
constexpr uint8_t kNoRegister = kNoSlot;
constexpr uint16_t kItemModeName = 37;

// What the views need of the engine and the host.
class RegViewBackend {
public:
    virtual ~RegViewBackend() = default;
    virtual bool LostConnection() = 0;
    virtual bool Executing() = 0;
    // Reads the core unless its state is current (or a run is executing).
    virtual void EnsureCoreState() = 0;
    virtual const TArmRegisters& Registers() = 0;
    // The host writes one slot of the driver's register block (the core receives it at the next
    // run): the current mode's view kept whole, a new mode showing its own registers.
    virtual void WriteRegisterSlot(uint8_t slot, int32_t value) = 0;
    // The register view image: at least 40 words.
    virtual int32_t* ViewImage() = 0;
    virtual void StorePc(uint32_t pc) = 0;
    // Sets lost-connection when the link failed; true when it is set.
    virtual bool CheckLinkLost() = 0;
    // A lost link seen by a callback: drop the memory cache, show message 8, post code 5.
    virtual void ReportLinkLost() = 0;
};

// The TArmRegisters index an item code names in a mode (cpsr bits 0..4); kNoRegister for none.
uint8_t RegisterSlot(uint16_t code, uint32_t mode);

// The slot (8..14) through which the core takes a banked register of its current mode; kNoRegister
// when the slot is not a banked register of that mode.
uint8_t CurrentModeSlot(uint8_t slot, uint32_t mode);

struct BitField {
    uint8_t position;
    uint8_t width;
};
// The field of a flag item code (low byte 1..8); width 0 for any other code.
BitField FlagField(uint16_t code);

// The ARM7 rows and groups of the register view.
tslink::RegViewTable Arm7RegViewTable();

// The ARM7 view on the shared register-view engine: items resolve through the register view image
// by the processor mode of its cpsr.
class RegViews : private tslink::RegViewPort {
public:
    explicit RegViews(RegViewBackend& backend);

    // The description handed to the host; get and set are the driver's C-convention trampolines.
    tslink::TRegViewDesc& Description(tslink::TRegViewGet get, tslink::TRegViewSet set) {
        return view_.Description(get, set);
    }
    std::vector<tslink::TUvRegGroup>& Groups() { return view_.Groups(); }
    std::vector<tslink::TUvRegItem>& Items() { return view_.Items(); }
    tslink::RegView& View() { return view_; }

    // RegViewGet and RegViewSet of the host. A refresh needs no item: the host may pass nil.
    void RegViewGet(tslink::TUvRegItem* item, uint32_t code) { view_.RegViewGet(item, code); }
    void RegViewGet(tslink::TUvRegItem& item, uint32_t code) { RegViewGet(&item, code); }
    int32_t RegViewSet(tslink::TUvRegItem& item, uint64_t value) { return view_.RegViewSet(item, value); }

private:
    // tslink::RegViewPort; sources are item codes (a flag's source is its group register's code).
    bool LinkLost() override { return backend_.LostConnection(); }
    bool EditsRefused() override { return backend_.Executing(); }
    void Refresh() override;
    std::optional<uint32_t> Read(uint16_t source) override;
    void Write(uint16_t source, uint32_t value) override;
    std::string Text(uint16_t source) override;
    void ReportLinkLost() override { backend_.ReportLinkLost(); }
    uint32_t Mode() const;

    RegViewBackend& backend_;
    tslink::RegView view_;
};

}  // namespace arm7

namespace arm7 {

class Arm7Driver;

// The register views of the uVision driver. Install() makes a successful connect hand the
// description to the host (HostCallback code 3) with the driver's C-convention callbacks.
class Arm7RegViews : private RegViewBackend {
public:
    explicit Arm7RegViews(Arm7Driver& driver);
    void Install(tslink::TRegViewGet get, tslink::TRegViewSet set);
    // The host's pc variable (AG_Init 0x30F), which a refresh updates.
    void SetPcVariable(uint32_t* pc) { pcVariable_ = pc; }
    RegViews& Views() { return views_; }

private:
    bool LostConnection() override;
    bool Executing() override;
    void EnsureCoreState() override;
    const TArmRegisters& Registers() override;
    void WriteRegisterSlot(uint8_t slot, int32_t value) override;
    int32_t* ViewImage() override;
    void StorePc(uint32_t pc) override;
    bool CheckLinkLost() override;
    void ReportLinkLost() override;

    Arm7Driver& driver_;
    RegViews views_;
    tslink::TRegViewGet get_ = nullptr;
    tslink::TRegViewSet set_ = nullptr;
    uint32_t* pcVariable_ = nullptr;
};

}  // namespace arm7
