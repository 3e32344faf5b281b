// The register view of the 8051 drivers: two groups ("Reg": r0-r7; "Sys": a, b, sp, dptr, the pc,
// psw and its fields p, f1, ov, rs, f0, ac, cy, and an empty row), 22 items with the names as the
// host stores them, over the shared register-view engine. The set behaviour is the driver's
// policy: a driver may refuse edits (its registers are edited through AG_RegAcc); drivers that
// accept them write the register, a field's value cut to the field, either one register at a time
// through the engine's register access or as the whole view copy through the driver's own
// register-block writer.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include "link/agdi/RegView.h"
#include "mcs51/Mcs51Engine.h"

namespace mcs51 {

// The view's register sources.
enum ViewSource : uint16_t {
    kViewR0 = 0,
    kViewAcc = 0x10,
    kViewB = 0x11,
    kViewSp = 0x12,
    kViewDptr = 0x13,
    kViewPc = 0x14,
    kViewPsw = 0x100
};

// acceptedResult: what an edit answers once taken.
tslink::RegViewTable Mcs51RegViewTable(tslink::RegSetPolicy policy, int32_t acceptedResult = 1);

// Writes the register block as the view copy holds it after one edit (edited), against the copy
// the host was shown (handed): the registers that differ are the edit.
using RegisterBlockWriter = std::function<void(const T8051Registers& handed, const T8051Registers& edited)>;

// The view's port over an 8051 engine: the refresh brings the register block up to date and
// copies it; an accepted edit goes to the engine's registers (or, with a block writer, changes
// the view copy, which the writer then stores).
class Mcs51RegViewPort : public tslink::AgdiRegViewPort {
public:
    Mcs51RegViewPort(tslink::AgdiDriver& host, Mcs51Engine& engine, RegisterBlockWriter writeBlock = {})
        : AgdiRegViewPort(host, false), engine_(engine), writeBlock_(std::move(writeBlock)) {}
    bool LinkLost() override { return engine_.LinkLost(); }
    bool EditsRefused() override { return engine_.Run().Executing(); }
    void Refresh() override;
    std::optional<uint32_t> Read(uint16_t source) override;
    void Write(uint16_t source, uint32_t value) override;
    const T8051Registers& Copy() const { return copy_; }

private:
    // The edit in the view copy.
    void Edit(uint16_t source, uint32_t value);

    Mcs51Engine& engine_;
    RegisterBlockWriter writeBlock_;
    T8051Registers copy_;
};

// The view and its port, registered with the host after each connect.
class Mcs51RegView {
public:
    Mcs51RegView(tslink::AgdiDriver& host, Mcs51Engine& engine, tslink::RegSetPolicy policy, int32_t acceptedResult = 1,
                 RegisterBlockWriter writeBlock = {})
        : host_(host),
          port_(host, engine, std::move(writeBlock)),
          view_(Mcs51RegViewTable(policy, acceptedResult), port_) {}
    ~Mcs51RegView() {
        if (owner_ && *owner_ == this) *owner_ = nullptr;
    }
    Mcs51RegView(const Mcs51RegView&) = delete;
    Mcs51RegView& operator=(const Mcs51RegView&) = delete;

    // Registers the view with the host. The host calls the view's callbacks with no context: they
    // reach the view of this kind of driver (Kind) registered last.
    template <class Kind>
    void RegisterFor() {
        owner_ = &Owner<Kind>();
        *owner_ = this;
        using Callbacks = tslink::RegViewCallbacks<Mcs51RegView, &OwnerView<Kind>>;
        view_.Register(host_, &Callbacks::Get, &Callbacks::Set);
    }
    tslink::RegView& View() { return view_; }
    void RegViewGet(tslink::TUvRegItem* item, uint32_t code) { view_.RegViewGet(item, code); }
    int32_t RegViewSet(tslink::TUvRegItem& item, uint64_t value) { return view_.RegViewSet(item, value); }

private:
    template <class Kind>
    static Mcs51RegView*& Owner() {
        static Mcs51RegView* owner = nullptr;
        return owner;
    }
    template <class Kind>
    static Mcs51RegView& OwnerView() {
        if (!Owner<Kind>()) throw std::logic_error("no register view");
        return *Owner<Kind>();
    }

    tslink::AgdiDriver& host_;
    Mcs51RegViewPort port_;
    tslink::RegView view_;
    Mcs51RegView** owner_ = nullptr;
};

}  // namespace mcs51
