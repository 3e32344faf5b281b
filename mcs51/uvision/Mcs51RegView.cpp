/*
 * Builds uVision's 8051 register view table: R0-R7 in one group, and A, B, SP, DPTR, PC, PSW and
 * PSW's bit fields in the other. It also serves that view from a copy of the engine's register
 * block. Refresh halts any free run, brings the block up to date and copies it. Read answers from
 * the copy alone, and Write sends each edit through a block hook or through the engine, then takes
 * the copy anew.
 */
#include "mcs51/uvision/Mcs51RegView.h"

#include "link/agdi/AgdiDriver.h"

namespace mcs51 {

using tslink::RegFormat;
using tslink::RegViewRow;

tslink::RegViewTable Mcs51RegViewTable(tslink::RegSetPolicy policy, int32_t acceptedResult) {
    tslink::RegViewTable t;
    t.groups = {{"Reg", 1}, {"Sys", 1}};
    for (uint16_t n = 0; n < 8; ++n)
        t.rows.push_back({0, n, "r" + std::to_string(n) + "   ", RegFormat::kByte, uint16_t(kViewR0 + n), 0, 0, 0});
    t.rows.push_back({1, 0x10, "a    ", RegFormat::kByte, kViewAcc, 0, 0, 0});
    t.rows.push_back({1, 0x11, "b    ", RegFormat::kByte, kViewB, 0, 0, 0});
    t.rows.push_back({1, 0x12, "sp   ", RegFormat::kByte, kViewSp, 0, 0, 0});
    t.rows.push_back({1, 0x13, "dptr ", RegFormat::kWord, kViewDptr, 0, 0, 0});
    t.rows.push_back({1, 0x14, "PC  $", RegFormat::kWord, kViewPc, 0, 0, tslink::kRowIsPc | tslink::kRowPcValue});
    t.rows.push_back({1, 0x100, "psw", RegFormat::kByte, kViewPsw, 0, 0, 0});
    const struct {
        const char* name;
        uint8_t position, width;
    } fields[] = {{"p  ", 0, 1}, {"f1 ", 1, 1}, {"ov ", 2, 1}, {"rs ", 3, 2},
                  {"f0 ", 5, 1}, {"ac ", 6, 1}, {"cy ", 7, 1}};
    // The field rows take codes 0x101-0x107 in table order, after PSW's 0x100.
    uint16_t code = 0x101;
    for (const auto& f : fields)
        t.rows.push_back({1, code++, f.name, RegFormat::kField, kViewPsw, f.position, f.width, 0});
    t.rows.push_back({1, 0x108, "", RegFormat::kEmpty, 0, 0, 0, 0});
    t.namePad = 0;
    t.rewriteUnchangedText = false;
    t.setPolicy = policy;
    t.acceptedResult = acceptedResult;
    // A driver that takes edits answers two codes past the table (0x15, 0x16) as taken, unchanged.
    if (policy == tslink::RegSetPolicy::kAccept) t.acceptedWithoutChange = {0x15, 0x16};
    return t;
}

void Mcs51RegViewPort::Refresh() {
    // The view shows the halted core, as every other access does.
    engine_.HaltFreeRun();
    engine_.EnsureCoreState();
    // The copy is what every later Read serves, so a Read makes no target exchange.
    copy_ = engine_.Registers();
    host_.StorePc(copy_.pc);
}

std::optional<uint32_t> Mcs51RegViewPort::Read(uint16_t source) {
    if (source < 8) return copy_.r[source];
    switch (source) {
        case kViewAcc: return copy_.acc;
        case kViewB: return copy_.b;
        case kViewSp: return copy_.sp;
        case kViewDptr: return uint32_t(copy_.dph) << 8 | copy_.dpl;
        // The host form 0xFF000123 is shown as 0x123.
        case kViewPc: return copy_.pc & 0xFFFF;
        case kViewPsw: return copy_.psw;
        default: return std::nullopt;
    }
}

void Mcs51RegViewPort::Edit(uint16_t source, uint32_t value) {
    if (source < 8) copy_.r[source] = uint8_t(value);
    switch (source) {
        case kViewAcc: copy_.acc = uint8_t(value); break;
        case kViewB: copy_.b = uint8_t(value); break;
        case kViewSp: copy_.sp = uint8_t(value); break;
        case kViewDptr:
            copy_.dpl = uint8_t(value);
            // A DPTR of 0x1234 becomes DPL 0x34 and DPH 0x12.
            copy_.dph = uint8_t(value >> 8);
            break;
        // The PC stays the 16-bit code offset.
        case kViewPc: copy_.pc = value & 0xFFFF; break;
        case kViewPsw: copy_.psw = uint8_t(value); break;
        default: break;
    }
}

void Mcs51RegViewPort::Write(uint16_t source, uint32_t value) {
    engine_.HaltFreeRun();
    if (writeBlock_) {
        // The hook gets the block before and after the edit. The copy is then taken from the
        // engine, so the view shows what the engine holds, not the bare edit.
        const T8051Registers handed = copy_;
        Edit(source, value);
        writeBlock_(handed, copy_);
        copy_ = engine_.Registers();
        return;
    }
    // Code 2 (a write) is always served: its answer says nothing here.
    uint32_t v = value;
    if (source < 8) {
        // AG_RegAcc numbers 0-7 are R0-R7, so the source passes unchanged.
        engine_.RegAcc(true, source, &v);
    } else if (source == kViewAcc) {
        engine_.RegAcc(true, kRegAcc, &v);
    } else if (source == kViewDptr) {
        engine_.RegAcc(true, kRegDptr, &v);
    } else if (source == kViewPc) {
        // Back to the host form: 0x0123 becomes 0xFF000123.
        v = kCodeSpaceBits | (value & 0xFFFF);
        engine_.RegAcc(true, kRegPc, &v);
    } else {
        // B, SP and PSW: the block and the SFR.
        engine_.EnsureCoreState();
        T8051Registers& regs = engine_.Registers();
        const uint8_t sfr = source == kViewB ? kSfrB : source == kViewSp ? kSfrSp : kSfrPsw;
        (source == kViewB ? regs.b : source == kViewSp ? regs.sp : regs.psw) = uint8_t(value);
        engine_.WriteCoreSfr(sfr, uint8_t(value));
        // A new bank: R0-R7 of the block follow it at the next read.
        if (source == kViewPsw) engine_.SetCoreStateValid(false);
    }
    // The copy follows the engine's block, including any edit the target refused.
    copy_ = engine_.Registers();
}

}  // namespace mcs51
