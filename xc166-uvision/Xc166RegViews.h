// The XC166 register view on the shared register-view engine: four groups (the word registers,
// their byte halves, the MAC unit, the system registers with the PSW fields) and 88 items, shown
// from the driver's view copy of the register block and written back into the copy, the target's
// register and the driver's block.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>

#include "link/agdi/RegView.h"
#include "xc166-uvision/Xc166Engine.h"

namespace xc166 {

class Xc166Driver;

constexpr size_t kXcRegViewGroups = 4;
constexpr size_t kXcRegViewItems = 88;

// The registers the rows show, as the view's sources.
enum XcViewSource : uint16_t {
    kSrcR0 = 0,  // .. 15
    kSrcMac = 16,
    kSrcMah,
    kSrcMal,
    kSrcMas,
    kSrcIdx0,
    kSrcIdx1,
    kSrcQr0,
    kSrcQr1,
    kSrcQx0,
    kSrcQx1,
    kSrcMsw,
    kSrcMcw,
    kSrcMrw,
    kSrcCp,
    kSrcSp,  // SPSEG x 65536 + SP
    kSrcMdl,
    kSrcMdh,
    kSrcDpp0,  // .. kSrcDpp0 + 3
    kSrcPc = kSrcDpp0 + 4,
    kSrcPsw,
};

tslink::RegViewTable XcRegViewTable();

class Xc166RegViews : private tslink::AgdiRegViewPort {
public:
    explicit Xc166RegViews(Xc166Driver& driver);
    // Hooks the view into the driver: handed to the host after each successful connect, and its
    // copy taken at each initialisation of the target.
    void Install(tslink::TRegViewGet get, tslink::TRegViewSet set);

    tslink::RegView& View() { return view_; }
    const XcRegisterBlock& Copy() const { return copy_; }
    bool Busy() const { return busy_; }
    void RegViewGet(tslink::TUvRegItem* item, uint32_t code) { view_.RegViewGet(item, code); }
    int32_t RegViewSet(tslink::TUvRegItem& item, uint64_t value);

private:
    // The copy takes the driver's block, read again where it is stale.
    void Follow();
    bool LinkLost() override;
    bool EditsRefused() override;
    void Refresh() override;
    std::optional<uint32_t> Read(uint16_t source) override;
    void Write(uint16_t source, uint32_t value) override;

    Xc166Driver& driver_;
    tslink::RegView view_;
    XcRegisterBlock copy_;
    std::atomic<bool> busy_{true};
};

}  // namespace xc166
