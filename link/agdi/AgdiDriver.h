// The AGDI host layer of every uVision driver: the host state handed over through AG_Init, the
// AG_Init dispatch, the refusals and the lost-link tail of the exports, the output window, the
// host callback and its progress bar and download records, the walk of the host's breakpoint
// list, the attribute-word marks of AG_BpInfo and AG_BreakFunc, the guard of the run exports and
// uVision's go-until policy. Each driver adds its family's target (AgdiTarget): memory,
// registers, run control and its own hooks. This layer is the one place that reads and writes the
// host's records besides the target's own memory and register calls.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/common/AddressSpace.h"
#include "link/agdi/AgdiHost.h"
#include "link/agdi/GoUntil.h"
#include "link/common/umessage.h"
#include "platform/CodePage.h"
#include "platform/HostWindow.h"
#include "ui/Backend.h"

namespace tslink {

// One attribute word of a family's memory cache: 32 bits (ARM7) or 16 bits (XC166, 8051).
class AttributeRef {
public:
    AttributeRef() = default;
    // lock: the cache's word lock, which the end of a run holds while it clears the valid bits
    // (a mark may be set from the host's thread while the run's thread ends the run).
    AttributeRef(uint32_t* word, std::mutex* lock) : word32_(word), lock_(lock) {}
    AttributeRef(uint16_t* word, std::mutex* lock) : word16_(word), lock_(lock) {}
    explicit operator bool() const { return word32_ || word16_; }
    uint32_t Get() const {
        Hold hold(lock_);
        return Raw();
    }
    // The word becomes change(word), read and written as one step.
    template <class Change>
    void Modify(Change change) {
        Hold hold(lock_);
        const uint32_t value = change(Raw());
        if (word32_) *word32_ = value;
        if (word16_) *word16_ = uint16_t(value);
    }

private:
    struct Hold {
        explicit Hold(std::mutex* lock) : lock_(lock) {
            if (lock_) lock_->lock();
        }
        ~Hold() {
            if (lock_) lock_->unlock();
        }
        std::mutex* lock_;
    };
    uint32_t Raw() const { return word32_ ? *word32_ : word16_ ? *word16_ : 0; }
    uint32_t* word32_ = nullptr;
    uint16_t* word16_ = nullptr;
    std::mutex* lock_ = nullptr;
};

// What the host layer asks of one family's target. Calls come from the host's threads as the
// exports do: only Stop() arrives while a run export is under way.
class AgdiTarget {
public:
    virtual ~AgdiTarget() = default;

    // ---- Link
    // False while the driver has no target to reach at all (the RQ driver without its data files):
    // a connect answers 1, the memory, register and run exports answer 1 and the breakpoint and
    // history exports 0, all without reaching the target, and nothing is told to the host (the
    // driver told its user at start-up).
    virtual bool Usable() { return true; }
    // The connect of AG_Init 0x1xx (the lost state cleared first); 0, or 1 after its message.
    [[nodiscard]] virtual uint32_t Connect() = 0;
    // AG_Init 0x40C: the link counts as lost and the memory cache is freed.
    virtual void Disconnect() = 0;
    // AG_Init 0x40D while the link stands: the core reset.
    virtual void Reset() = 0;
    // The lost state as it stands (no exchange).
    virtual bool LinkLost() = 0;
    // The lost state after latching a failure the port saw (no exchange).
    virtual bool CheckLinkLost() = 0;
    virtual void ClearMemoryCache() = 0;

    // ---- Memory: the family's AG_MemAcc and AG_MemAtt codes (refusals, the missing window and
    // the nil record or buffer are the layer's); AttributeAt for the breakpoint marks (an empty
    // reference without a cache page).
    [[nodiscard]] virtual uint32_t MemAcc(uint32_t code, uint8_t* buffer, TAgMemAccRecord& record, uint32_t length) = 0;
    virtual void MemAtt(uint32_t code, uint32_t bits, TAgMemAttRecord& record) = 0;
    virtual AttributeRef AttributeAt(uint32_t address) = 0;

    // ---- Registers: the family's AG_AllReg and AG_RegAcc (the refusals are the layer's).
    virtual uint32_t AllReg(uint32_t code, void* registers) = 0;
    virtual uint32_t RegAcc(uint32_t code, uint32_t number, uint32_t* value) = 0;

    // ---- Run control (the steps and goes themselves through RunControl)
    // A step or go export begins / ends (the end forgets the stop request, makes the cache
    // stale and clears executing).
    virtual void BeginRun() = 0;
    virtual void EndRun() = 0;
    virtual bool Executing() = 0;
    virtual bool StopPending() = 0;
    // AG_GoStep code 1, from any thread: the export's result.
    [[nodiscard]] virtual uint32_t Stop() = 0;
    // The core state brought up to date; the pc the host's pc variable receives.
    virtual uint32_t ReadPcForHost() = 0;
    // AG_Init 0x410 and 0x411: the armed breakpoint list is emptied.
    virtual void BreakpointsChanged() = 0;

    // ---- Family hooks
    // Every AG_Init 0x3xx code after the layer took what it keeps; the result of the codes the
    // layer does not answer itself (the flash download's 0x313 and 0x314).
    [[nodiscard]] virtual uint32_t HandOver(uint32_t code, void* argument) = 0;
    // AG_HistFunc code 3 while not executing: the history record.
    virtual void HistoryRecord() = 0;
};

// The flash download's hand-overs (AG_Init 0x313 and 0x314) as a driver's download piece hooks
// them in; each answers the export's result.
struct DownloadHooks {
    std::function<uint32_t(void* argument)> checkDownload;  // AG_Init 0x313
    std::function<uint32_t(void* argument)> runDownload;    // AG_Init 0x314
    // The hook of code called with argument; 0 for any other code or a hook not set.
    uint32_t HandOverDownload(uint32_t code, void* argument) const {
        switch (code) {
            case kAgCheckDownload: return checkDownload ? checkDownload(argument) : 0;
            case kAgDownload: return runDownload ? runDownload(argument) : 0;
            default: return 0;
        }
    }
};

// The fixed record AG_HistFunc code 3 writes into the driver's trace area.
constexpr size_t kHistoryRecordWords = 11;
constexpr int32_t kHistoryRecord[kHistoryRecordWords] = {0, 71, 73, 75, 76, 80, 80, 80, 80, 80, 80};

// The family's values of the host layer.
struct AgdiParams {
    const MessageTable* messages = nullptr;
    Messages::ReadCodePage readCodePage = Messages::ReadCodePage::AtLoad;
    uint16_t msgLinkError = 8;  // the box of a lost link; 0: none (the loss is only posted)
    // Breakpoint marks in the attribute words and the mask AG_BpInfo codes 1 and 7 answer with
    // (each family's own bits).
    uint32_t markEnabled = 0;
    uint32_t markDisabled = 0;
    uint32_t markInfoMask = 0;
    // The address bits that name a code address (the go-until policy's comparisons).
    uint32_t breakpointKeyMask = 0xFFFFFFFF;
    // An AG_MemAcc code that takes no buffer (0: none).
    uint32_t memAccCodeWithoutBuffer = 0;
    // The target's address space, and the AG_MemAcc codes that read and that write a range of it
    // (bit n: code n). A range of those codes that runs past the top of its space is served up to
    // the top only: the target never sees the rest, and the export answers as for memory it
    // cannot reach (read error 2, write error 5) with the first address not served.
    AddressSpace memorySpace;
    uint32_t memReadCodes = 0;
    uint32_t memWriteCodes = 0;
    // The link error's box comes only from the run exports (AG_GoStep, AG_HistFunc); the others
    // free the cache and post the loss without one (the 8051 probe drivers).
    bool linkBoxFromRunsOnly = false;
    // A disconnect (AG_Init 0x40C) is told to the host as a lost link (the ARM7 driver) or not.
    bool postOnDisconnect = true;
};

// The seams of the host layer.
struct AgdiSeams {
    platform::HostWindow& window;
    ui::Backend& ui;
    platform::CodePage& codePage;
};

class AgdiDriver : private BreakpointHost {
public:
    // target and run may be parts of a driver object still under construction: the layer uses
    // neither before the first export.
    AgdiDriver(AgdiTarget& target, RunControl& run, AgdiSeams seams, const AgdiParams& params);
    ~AgdiDriver() override;
    AgdiDriver(const AgdiDriver&) = delete;
    AgdiDriver& operator=(const AgdiDriver&) = delete;

    // The AGDI exports (codes already cut to 16 bits by the entry points).
    uint32_t AG_Init(uint32_t code, void* argument);
    uint32_t AG_MemAcc(uint32_t code, uint8_t* buffer, TAgMemAccRecord* record, uint32_t length);
    uint32_t AG_AllReg(uint32_t code, void* registers);
    uint32_t AG_RegAcc(uint32_t code, uint32_t number, uint32_t* value);
    uint32_t AG_MemAtt(uint32_t code, uint32_t bits, TAgMemAttRecord* record);
    uint32_t AG_BpInfo(uint32_t code, uint32_t* address);
    TUvBreakpoint* AG_BreakFunc(uint32_t code, uint32_t unused, uint32_t* address, TUvBreakpoint* bp);
    uint32_t AG_GoStep(uint32_t code, uint32_t count, uint32_t* address);
    uint32_t AG_Serial(uint32_t code, uint32_t number, uint32_t length, void* data);
    uint32_t AG_HistFunc(uint32_t code, int32_t index, int32_t direction, void* data);

    // The lost-link tail of an export: when the link is lost, frees the cache (mayFreeCache),
    // shows the link error (showBox) and posts the loss to the host, both once per loss. True
    // when the link is lost.
    bool CheckLinkLostTail(bool showBox, bool mayFreeCache = true);
    // An error dialog (warning: the warning type) with a single Yes button.
    void ShowMessage(uint16_t number, bool warning);
    void ShowError(uint16_t number) { ShowMessage(number, false); }
    // The host's output window (window message code 6): one line, UTF-8 here.
    void OutputLine(const std::string& utf8);
    void OutputError(const std::string& utf8) { OutputLine("*** Error: " + utf8); }
    // The host's callback, when it gave one; nil otherwise.
    void* CallHost(int32_t code, void* argument);
    // HostCallback code 4: a command line in the host's code page, handed over unchanged.
    void HostCommand(const std::string& text) override;
    // The host's pc variable, when it gave one.
    void StorePc(uint32_t pc);
    // The host's progress bar (HostCallback code 2); texts UTF-8 here.
    void ProgressStart(const std::string& utf8);
    void ProgressSet(uint32_t percent);
    void ProgressEnd();
    // The host's download records (HostCallback code 15) up to the end record.
    std::vector<TUvDownloadRecord> DownloadRecords();
    // The host's breakpoint list as plain values (nil list: empty).
    std::vector<UvBreakpoint> Breakpoints() override;
    void SetBreakpointCount(size_t index, int32_t count) override;

    GoUntilPolicy& Policy() { return policy_; }
    tslink::Messages& Messages() { return messages_; }
    ui::Backend& Ui() { return seams_.ui; }
    int32_t TraceState() const { return traceState_; }
    uintptr_t HostWindowHandle() const { return window_; }
    uint32_t* HostPcVariable() const { return pcVariable_; }

private:
    // An export is refused while the target runs or once the link is lost.
    bool Refused();
    // The lost-link tail of the memory, register and breakpoint exports.
    bool ExportTail() { return CheckLinkLostTail(!params_.linkBoxFromRunsOnly); }
    [[nodiscard]] uint32_t Connect();
    [[nodiscard]] uint32_t HandOver(uint32_t code, void* argument);
    [[nodiscard]] uint32_t Notice(uint32_t code);
    void AfterRun();

    AgdiTarget& target_;
    RunControl& run_;
    AgdiSeams seams_;
    AgdiParams params_;
    tslink::Messages messages_;
    GoUntilPolicy policy_;

    // Host state handed over through AG_Init 0x3xx.
    uintptr_t handles_[3] = {};
    uintptr_t window_ = 0;
    TUvBreakpoint** breakpointHead_ = nullptr;
    uint32_t* pcVariable_ = nullptr;
    uint32_t messageNumber_ = 0;
    THostCallback callback_ = nullptr;
    std::atomic<int32_t> traceState_{0};
    // A step or go export is in progress on the run's thread (from its first line to its return).
    std::atomic<bool> runExport_{false};
    // The loss in force has been shown and posted.
    std::atomic<bool> lossReported_{false};
    // The progress record the host reads while the bar is open, and its text.
    TUvProgress progress_{};
    std::string progressText_;
};

}  // namespace tslink
