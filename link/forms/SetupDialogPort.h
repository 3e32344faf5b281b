// What a driver's setup entry needs of its setup dialog, over the driver's settings record S, and
// the plain setup that stands in for a driver without a setup form. No host type here: uVision's
// DllUv3Cap (link/agdi/SetupExports.h) and the RDI drivers' WinRDI_Config both run them.
#pragma once
#include <functional>
#include <utility>

namespace tslink {

template <class S>
class SetupDialogPort {
public:
    virtual ~SetupDialogPort() = default;
    // Connects to the hardware and reads the IDCODE into the record, so that the dialog shows them.
    virtual void ConnectAndReadIdcode(S& s) = 0;
    // Fills the dialog from the record and shows it modally; true for OK, false for Cancel.
    virtual bool ShowModal(S& s) = 0;
};

// The stand-in for a driver that has no setup form: the driver's connect (none given: nothing is
// exchanged), then the record taken as it stands.
template <class S>
class PlainSetup final : public SetupDialogPort<S> {
public:
    using Connect = std::function<void(S&)>;
    explicit PlainSetup(Connect connect = {}) : connect_(std::move(connect)) {}
    void ConnectAndReadIdcode(S& s) override {
        if (connect_) connect_(s);
    }
    bool ShowModal(S&) override { return true; }

private:
    Connect connect_;
};

// The dialog a driver has, or the plain setup where it has none.
template <class S>
SetupDialogPort<S>& DialogOrPlain(SetupDialogPort<S>* dialog, PlainSetup<S>& plain) {
    return dialog ? *dialog : plain;
}

// The setup over the record: the connect, then the dialog. Cancel restores the record as it was
// before the call, what the connect read included. True for OK.
template <class S>
bool RunSetup(SetupDialogPort<S>& dialog, S& settings) {
    const S snapshot = settings;
    dialog.ConnectAndReadIdcode(settings);
    if (dialog.ShowModal(settings)) return true;
    settings = snapshot;
    return false;
}

}  // namespace tslink
