#include "arm-ads/RdiLayer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "arm-ads/AdsMessages.h"
#include "link/probe/AG_DLL_DEF.h"
#include "platform/CodePage.h"

namespace ads {

namespace {

constexpr unsigned kOpenReopen = 1;      // type bit 0: a re-open, no connect
constexpr unsigned kOpenBigEndian = 4;   // type bit 2: the host wants big-endian
constexpr unsigned kOpenAskByteSex = 8;  // type bit 3: only answer the configured byte sex
constexpr uint8_t kOpenResetMode = 3;

// The register numbers of the mask bits, in the order the words move.
constexpr uint8_t kMaskRegisters[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18};

bool AccessAccepted(unsigned access) { return access <= 4 || (access >= 8 && access <= 12); }

// Info codes answered 0 without writing anything.
bool PlainInfo(unsigned c) {
    static const unsigned kSingles[] = {3,    5,    12,   20,   38,   39,   45,   46,   51,   57,   58,   384,  385,
                                        387,  389,  390,  400,  402,  413,  415,  417,  1024, 1824, 1839, 1840, 1855,
                                        1856, 1871, 1872, 1887, 1888, 1951, 2048, 2049, 2304, 2560, 2561, 2563, 35331};
    static const unsigned kRanges[][2] = {{8, 10},    {14, 16},     {24, 27},     {29, 36},
                                          {41, 43},   {392, 396},   {404, 411},   {512, 514},
                                          {768, 773}, {1280, 1284}, {1793, 1799}, {33168, 33171}};
    for (unsigned s : kSingles)
        if (c == s) return true;
    for (const auto& r : kRanges)
        if (c >= r[0] && c <= r[1]) return true;
    return false;
}

// The RDI error numbers without a text of their own. The message table holds other texts under
// some of them (captions of the setup dialog), which are no error's text.
bool RdiErrorWithoutText(int error) {
    switch (error) {
        case kRdiBadAccessType:
        case kRdiNoMorePoints:
        case kRdiBreakpointReached:
        case kRdiNoSuchPoint:
        case kRdiUserInterrupt:
        case kRdiCantSetPoint:
        case kRdiLittleEndian:
        case kRdiBigEndian:
        case kRdiUnimplemented: return true;
        default: return false;
    }
}

}  // namespace

RdiLayer::RdiLayer(ArmDll& arm, platform::ToolConf& toolConf, RdiParams params)
    : arm_(arm), settings_(arm.Settings()), store_(arm.Settings(), toolConf, arm.Messages()), params_(params) {
    ClearPointTable();
    arm_.SetYield([this] {
        if (yield_) yield_(yieldArgument_);
    });
}

void RdiLayer::FillRdiProcVectors(const TRDIProcVec& slots) {
    agent_ = slots;
    std::memset(agent_.typeName, 0, sizeof agent_.typeName);
    std::strncpy(agent_.typeName, params_.typeName, sizeof agent_.typeName - 1);
    module_ = TRDIProcVec{};
    std::memcpy(module_.typeName, agent_.typeName, sizeof module_.typeName);
    module_.setbreak = agent_.setbreak;
    module_.clearbreak = agent_.clearbreak;
    module_.info = agent_.info;
    module_.pointinquiry = agent_.pointinquiry;
    module_.drivernames = agent_.drivernames;
    module_.cpunames = agent_.cpunames;
    module_.errmess = agent_.errmess;
    module_.targetisdead = agent_.targetisdead;
}

// ---------------------------------------------------------------------------------------------
// Exports

int32_t RdiLayer::Info(unsigned code, RdiInfoWord* out1, RdiInfoWord* out2) {
    switch (code) {
        case 4096:
            if (out1) *out1 = 2;
            return 0;
        case 4097:
            if (out1) *out1 = 67;
            if (out2) *out2 = 67;
            return 0;
        case 4098: return kRdiUnimplemented;
        default: return 0;
    }
}

const char* RdiLayer::Description() {
    const std::string text = arm_.Messages().MessageTextAnsi(params_.msgDescription);
    std::memset(description_, 0, sizeof description_);
    std::memcpy(description_, text.data(), std::min(text.size(), sizeof description_ - 1));
    return description_;
}

void RdiLayer::RegisterYield(RdiYieldProc yield, void* argument) {
    yield_ = yield;
    yieldArgument_ = argument;
}

// ---------------------------------------------------------------------------------------------
// Console

std::string RdiLayer::AnsiCut(const std::string& utf8, size_t limit) const {
    const tslink::Messages& messages = arm_.Messages();
    std::string ansi = messages.ToAnsi(utf8);
    if (ansi.size() <= limit) return ansi;
    // A character that would not fit whole is left out with the rest.
    std::string cut;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 1;
        while (i + n < utf8.size() && (uint8_t(utf8[i + n]) & 0xC0) == 0x80) ++n;
        const std::string piece = messages.ToAnsi(utf8.substr(i, n));
        if (cut.size() + piece.size() > limit) break;
        cut += piece;
        i += n;
    }
    return cut;
}

void RdiLayer::OutputLine(const std::string& utf8) {
    if (!host_ || !host_->dbgprint) return;
    // The line with its CR LF fits kConsoleLineLimit bytes of the host's code page.
    const std::string ansi = AnsiCut(utf8, kConsoleLineLimit - 2);
    // The host takes the line as a printf format: a '%' of the text is doubled.
    std::string format;
    for (char c : ansi) {
        format += c;
        if (c == '%') format += '%';
    }
    format += "\r\n";
    host_->dbgprint(host_->dbgarg, format.c_str(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Open

int RdiLayer::ConfiguredByteSex() const { return settings_.endian == 0 ? kRdiLittleEndian : kRdiBigEndian; }

int RdiLayer::FinishOpen(unsigned type) {
    if (type & kOpenAskByteSex) return ConfiguredByteSex();
    requestedByteSex_ = (type & kOpenBigEndian) ? 1 : 0;
    settings_.endian = requestedByteSex_;
    return 0;
}

int RdiLayer::OpenAgent(RdiAgentHandle* agent, unsigned type, RdiConfigHandle config, const TRdiHostInterface* host,
                        void* debugState) {
    if (!(type & kOpenReopen)) {
        store_.ReadToolConf(config);
        debugState_ = debugState;
        host_ = host;
        config_ = config;
        agentHandle_ = &settings_;
        const bool connected = arm_.ConnectTarget();
        if (connected && agent) *agent = agentHandle_;
        const tslink::Messages& messages = arm_.Messages();
        OutputLine(messages.MessageText(params_.msgVersionLine));
        OutputLine(messages.MessageText(params_.msgSupplierLine));
        if (const std::string ignored = store_.IgnoredText(); !ignored.empty()) OutputLine(ignored);
        if (!connected) {
            OutputLine(settings_.lastConnectMessage);
            return kRdiConnectFailed;
        }
        // The connect line names manual device 0 (the device the setup dialog put there). The
        // name is held as the host gave it, in its code page; the line is ours, in UTF-8 (the
        // console and errmess turn it into the host's code page once).
        const std::string name =
            platform::AnsiToUtf8(settings_.devices[0].name.substr(0, arm7::kNameText), messages.CodePageInForce());
        std::string line = name + " (IDCODE: 0x" + tslink::FormatHex8(uint32_t(settings_.probe.targetIdcode)) + ")";
        settings_.lastConnectMessage = CutUtf8(line, kLastConnectMessageLimit);
        OutputLine(settings_.lastConnectMessage);
        OutputLine(settings_.endian == 0 ? "Endian: Little" : "Endian: Big");
        store_.WriteToolConf(config, this);
    }
    return FinishOpen(type);
}

int RdiLayer::Open(RdiModuleHandle module, unsigned type, RdiConfigHandle config, const TRdiHostInterface* host,
                   void* debugState) {
    if (!(type & kOpenReopen)) {
        moduleHandle_ = module;
        debugState_ = debugState;
        host_ = host;
        config_ = config;
        // A reset the target refused has lost the link: open says so.
        if (!arm_.ResetTarget(kOpenResetMode)) return arm_.LinkStatus();
    }
    return FinishOpen(type);
}

// ---------------------------------------------------------------------------------------------
// Memory

int RdiLayer::LinkStatusHalted() {
    if (int status = arm_.LinkStatus()) return status;
    if (!arm_.HaltFreeRun()) return 0;
    return arm_.LinkStatus();
}

int RdiLayer::ByteSexAndAccess(unsigned access) {
    if (int status = LinkStatusHalted()) return status;
    if (settings_.endian != requestedByteSex_) return ConfiguredByteSex();
    if (!AccessAccepted(access)) return kRdiBadAccessType;
    return 0;
}

int RdiLayer::Read(ARMword source, void* dest, unsigned* nbytes, unsigned access) {
    if (int status = ByteSexAndAccess(access)) return status;
    if (!nbytes || (!dest && *nbytes)) return kRdiBadAccessType;
    // Nothing wraps round past the top of the address space.
    const uint32_t wanted = InsideSpace(source, *nbytes);
    uint8_t* out = static_cast<uint8_t*>(dest);
    uint32_t done = 0;
    while (done < wanted) {
        const uint32_t piece = std::min<uint32_t>(wanted - done, ArmDll::kStagingSize);
        // Whole words are fetched (from the cache or the target); the host gets its bytes.
        const uint32_t n = std::min<uint32_t>((piece + 3) & ~3u, ArmDll::kStagingSize);
        uint32_t served = 0;
        if (!arm_.ReadTargetMemory(source + done, staging_.data(), n, served)) {
            *nbytes = 0;
            return arm_.LinkStatus();
        }
        const uint32_t copied = std::min(piece, served);
        std::memcpy(out + done, staging_.data(), copied);
        done += copied;
        // The top of the address space ends the read.
        if (copied < piece) break;
    }
    *nbytes = done;
    return 0;
}

int RdiLayer::VerifyWrite(uint32_t address, const uint8_t* bytes, uint32_t count, bool download) {
    // The read also puts the target's own bytes into the cache: a read shows what the target holds.
    if (!arm_.ReadTargetMemoryUncached(address, readBack_.data(), count)) {
        // Nothing the read left of the range is shown; the rest of the cache and the registers
        // stay.
        arm_.Engine().Cache().InvalidateRange(address, count);
        if (int link = arm_.LinkStatus()) return link;
        // A read-back the target refuses shows nothing of the write: not verified at its start.
        verifyFailure_ = address;
        if (download) download_->VerifyFailed();
        return kRdiVerifyError;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = address + i;
        if ((download && arm7::InReservedVector(a)) || readBack_[i] == bytes[i]) continue;
        verifyFailure_ = a;
        if (download) download_->VerifyFailed();
        return kRdiVerifyError;
    }
    return 0;
}

int RdiLayer::Write(const void* source, ARMword dest, unsigned* nbytes, unsigned access) {
    const int result = WriteBytes(source, dest, nbytes, access);
    if (result != 0 && download_) download_->WriteFailed(result);
    return result;
}

int RdiLayer::WriteBytes(const void* source, ARMword dest, unsigned* nbytes, unsigned access) {
    if (int status = ByteSexAndAccess(access)) return status;
    if (!nbytes || (!source && *nbytes)) return kRdiBadAccessType;
    if (download_) {
        uint32_t count = *nbytes;
        int result = 0;
        if (download_->Write(dest, static_cast<const uint8_t*>(source), count, result)) {
            *nbytes = count;
            return result;
        }
    }
    const uint32_t wanted = InsideSpace(dest, *nbytes);
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint32_t done = 0;
    while (done < wanted) {
        const uint32_t piece = std::min<uint32_t>(wanted - done, ArmDll::kStagingSize);
        uint32_t served = 0;
        // Exactly the host's bytes change: the engine merges partial words with the target's.
        if (!arm_.WriteTargetMemory(dest + done, in + done, piece, served)) {
            *nbytes = 0;
            return arm_.LinkStatus();
        }
        // A RAM download's verify reads the whole write back (the reserved vector skipped; a
        // difference ends the download). Otherwise the link's answer stands, except in the flash of
        // a configured row, which keeps no debugger writes: that part is read back and answers
        // 701 at the first byte the flash does not hold.
        const bool download = download_ && download_->VerifyWrites();
        std::vector<arm7::AddressSpan> spans{{dest + done, served}};
        if (!download) spans = arm7::FlashRowSpans(settings_, dest + done, served);
        for (const arm7::AddressSpan& span : spans) {
            if (int result = VerifyWrite(span.address, in + (span.address - dest), span.length, download)) {
                *nbytes = done;
                return result;
            }
        }
        done += served;
        if (served < piece) break;
    }
    *nbytes = done;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Registers

int RdiLayer::CpuRead(unsigned mode, ARMword mask, ARMword* state) {
    if (int status = LinkStatusHalted()) return status;
    size_t word = 0;
    for (uint8_t number : kMaskRegisters) {
        if (!(mask & (1u << number))) continue;
        // A number without a register in the mode reads 0.
        uint32_t value = 0;
        (void)arm_.GetRegister(uint8_t(mode), number, value);
        if (state) state[word] = value;
        ++word;
    }
    return 0;
}

int RdiLayer::CpuWrite(unsigned mode, ARMword mask, const ARMword* state) {
    if (int status = LinkStatusHalted()) return status;
    if (!state) return 0;
    size_t word = 0;
    for (uint8_t number : kMaskRegisters) {
        if (!(mask & (1u << number))) continue;
        (void)arm_.SetRegister(uint8_t(mode), number, state[word++]);  // none in the mode: skipped
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Points

void RdiLayer::ClearPointTable() {
    for (TRdiPoint& p : points_) p.inUse = 0;
    pointCount_ = 0;
}

int RdiLayer::AddPoint(RdiModuleHandle module, uint32_t address, uint32_t type, uint32_t bound, void* thread,
                       RdiPointHandle* handle) {
    if (pointCount_ >= kMaxPoints) {
        if (handle) *handle = 0;
        return kRdiNoMorePoints;
    }
    for (size_t i = 1; i < kPointSlots; ++i) {
        TRdiPoint& p = points_[i];
        if (p.inUse) continue;
        p = TRdiPoint{1, 0, 0, module, address, type, bound, thread};
        ++pointCount_;
        if (handle) *handle = RdiPointHandle(i);
        return 0;
    }
    if (handle) *handle = 0;
    return kRdiNoMorePoints;
}

int RdiLayer::RemovePoint(RdiPointHandle handle) {
    if (handle == 0) return kRdiNoSuchPoint;
    if (handle >= kPointSlots) return 0;
    TRdiPoint& p = points_[handle];
    if (!p.inUse) return kRdiNoSuchPoint;
    p.inUse = 0;
    --pointCount_;
    return 0;
}

int RdiLayer::SetBreak(RdiModuleHandle module, ARMword address, unsigned type, ARMword bound, void* thread,
                       RdiPointHandle* handle) {
    if (int status = arm_.LinkStatus()) return status;
    return AddPoint(module, address, type, bound, thread, handle);
}

int RdiLayer::ClearBreak(RdiPointHandle handle) {
    if (int status = arm_.LinkStatus()) return status;
    return RemovePoint(handle);
}

// ---------------------------------------------------------------------------------------------
// Run

int RdiLayer::Run(bool step) {
    if (int status = LinkStatusHalted()) return status;
    ArmDll::Breakpoint list[kMaxPoints];
    size_t count = 0;
    for (size_t i = 1; i < kPointSlots && count < kMaxPoints; ++i)
        if (points_[i].inUse) list[count++] = {points_[i].address, points_[i].type};
    return arm_.RunTarget(step, list, count);
}

int RdiLayer::Execute() { return Run(false); }

int RdiLayer::Step() {
    const int result = Run(true);
    // A step answers 0 however it ended, unless the link failed.
    return result == kRdiBreakpointReached || result == kRdiUserInterrupt ? 0 : result;
}

// ---------------------------------------------------------------------------------------------
// Info

int RdiLayer::SlotInfo(unsigned code, RdiInfoWord* arg1, RdiInfoWord* arg2) {
    auto set1 = [&](RdiInfoWord v) {
        if (arg1) *arg1 = v;
    };
    switch (code) {
        case kInfoTarget:
            set1(0x809810);
            if (arg2) *arg2 = 0;
            return 0;
        case kInfoPoints: set1(0x11FF); return 0;
        case kInfoStep: set1(4); return 0;
        case kInfoByteSex: return ConfiguredByteSex();
        case kInfoDescription: {
            const std::string name = ProcessorName(settings_);
            std::memset(processorName_, 0, sizeof processorName_);
            std::memcpy(processorName_, name.data(), std::min(name.size(), sizeof processorName_ - 1));
            target_ = TRdiTargetDescription{};
            std::memcpy(target_.family, "ARM", 4);
            target_.processorName = processorName_;
            target_.self = &target_;
            if (arg2) std::memcpy(reinterpret_cast<void*>(arg2), &target_, sizeof target_);
            set1(1);
            return 0;
        }
        case kInfoModules: set1(reinterpret_cast<RdiInfoWord>(&module_)); return 0;
        case kInfoStop: arm_.StopTarget(); return 0;
        case 386: set1(1); return 0;
        case 388: set1(8); return 0;
        case 391: set1(1024); return 0;
        case 401: set1(0x123456); return 0;
        case 403: set1(171); return 0;
        case 412: set1(0); return 0;
        case 1025:
            if (arg2) *arg2 = 0;
            return kRdiInfoNotAvailable;
        case kInfoBeginDownload:
            if (download_) download_->BeginFlashDownload();
            return 0;
        case kInfoEndDownload: return download_ ? download_->EndFlashDownload() : 0;
        default: return PlainInfo(code) ? 0 : kRdiUnimplemented;
    }
}

const void* RdiLayer::Names() {
    emptyNames_[0] = 0;
    return emptyNames_;
}

int RdiLayer::ErrMess(char* buffer, int length, int error) {
    const tslink::Messages& messages = arm_.Messages();
    std::string text;
    if (error == kRdiConnectFailed)
        text = settings_.lastConnectMessage;
    else if (RdiErrorWithoutText(error) || error < 0 || error > 0xFFFF)
        text = messages.DefaultText();
    else
        text = messages.MessageText(uint16_t(error));
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "%H") == 0)
        text = text.substr(0, text.size() - 2) + tslink::FormatHex0x(verifyFailure_);
    if (!buffer || length < 1) return 1;
    text = AnsiCut(text, size_t(length - 1));
    const size_t copied = text.size();
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return int(copied + 1 + 1);
}

}  // namespace ads
