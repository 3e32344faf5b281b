/*
 * Builds the XC166 register view's row table and adapts the shared view engine to the driver. Each
 * row names a source number. Read and Write map that source onto a 16-bit word of copy_, except SP
 * (two words combined) and PC. Install hooks two driver extensions: handing the view to the host,
 * and taking the copy at core initialisation, which clears busy_ (it starts true). Refresh and
 * host edits re-read the engine's block through Follow before the copy is used, and Write re-reads
 * after writing, so the copy never lags the target.
 */
#include "xc166-uvision/Xc166RegViews.h"

#include "xc166-uvision/Xc166Driver.h"

namespace xc166 {

namespace {

using tslink::RegFormat;
using tslink::RegViewRow;

// Group numbers index t.groups in the order XcRegViewTable sets them: 0 Word, 1 Byte, 2 Mac, 3
// Sys.
enum Group : uint16_t { kWord = 0, kByte = 1, kMac = 2, kSys = 3 };

// A whole-register row with no bit field and no flags, so the last three members are zero.
RegViewRow Reg(uint16_t group, uint16_t code, const char* name, RegFormat format, uint16_t source) {
    return {group, code, name, format, source, 0, 0, 0};
}
// A bit-field row: first is the lowest bit and width the bit count inside the source register;
// first 8 with width 8 is the high byte.
RegViewRow Field(uint16_t group, uint16_t code, const char* name, uint16_t source, uint8_t first, uint8_t width) {
    return {group, code, name, RegFormat::kField, source, first, width, 0};
}
// A placeholder row with an empty name and no source, closing each register's field list.
RegViewRow Empty(uint16_t group, uint16_t code) { return {group, code, "", RegFormat::kEmpty, 0, 0, 0, 0}; }

// Finds the source's word inside the block, or returns nullptr. SP and PC have no single word:
// kSrcPc equals kSrcDpp0 + 4, just past the DPP range, so both fall to default, and callers handle
// them first. Examples: source 5 gives r[5], and kSrcDpp0 + 2 gives dpp[2].
uint16_t* WordOf(XcRegisterBlock& b, uint16_t source) {
    if (source < 16) return &b.r[source];
    if (source >= kSrcDpp0 && source < kSrcDpp0 + 4) return &b.dpp[source - kSrcDpp0];
    switch (source) {
        case kSrcMac: return &b.mac;
        case kSrcMah: return &b.mah;
        case kSrcMal: return &b.mal;
        case kSrcMas: return &b.mas;
        case kSrcIdx0: return &b.idx0;
        case kSrcIdx1: return &b.idx1;
        case kSrcQr0: return &b.qr0;
        case kSrcQr1: return &b.qr1;
        case kSrcQx0: return &b.qx0;
        case kSrcQx1: return &b.qx1;
        case kSrcMsw: return &b.msw;
        case kSrcMcw: return &b.mcw;
        case kSrcMrw: return &b.mrw;
        case kSrcCp: return &b.cp;
        case kSrcMdl: return &b.mdl;
        case kSrcMdh: return &b.mdh;
        case kSrcPsw: return &b.psw;
        default: return nullptr;
    }
}

}  // namespace

// Rows are pushed in display order, 88 in all, which matches kXcRegViewItems. Codes: 0-15 words,
// 16-31 bytes, 32-41 MAC registers, 0x100/0x200/0x300 for msw, mcw and mrw with their fields,
// 0x30-0x38 system registers, and 0x400 series for psw.
tslink::RegViewTable XcRegViewTable() {
    tslink::RegViewTable t;
    t.groups = {{"Word", 0}, {"Byte", 0}, {"Mac", 0}, {"Sys", 0}};
    t.namePad = 5;
    t.rewriteUnchangedText = false;
    auto& rows = t.rows;
    static const char* const kWords[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
                                           "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
    static const char* const kBytes[16] = {"rl0", "rh0", "rl1", "rh1", "rl2", "rh2", "rl3", "rh3",
                                           "rl4", "rh4", "rl5", "rh5", "rl6", "rh6", "rl7", "rh7"};
    // Word rows take codes 0-15 and byte rows 16-31. In the byte loop, n = 5 gives rh2: a field of
    // r2 (5 / 2) starting at bit 8 because n is odd.
    for (uint16_t n = 0; n < 16; ++n) rows.push_back(Reg(kWord, n, kWords[n], RegFormat::kWord, uint16_t(kSrcR0 + n)));
    // The byte halves: fields of 8 bits of their word register, so an edit replaces only its byte.
    for (uint16_t n = 0; n < 16; ++n)
        rows.push_back(Field(kByte, uint16_t(16 + n), kBytes[n], uint16_t(kSrcR0 + n / 2), uint8_t(n & 1 ? 8 : 0), 8));
    rows.push_back(Reg(kMac, 32, "mac", RegFormat::kByte, kSrcMac));
    rows.push_back(Reg(kMac, 33, "mah", RegFormat::kWord, kSrcMah));
    rows.push_back(Reg(kMac, 34, "mal", RegFormat::kWord, kSrcMal));
    rows.push_back(Reg(kMac, 35, "mas", RegFormat::kWord, kSrcMas));
    rows.push_back(Reg(kMac, 36, "idx0", RegFormat::kWord, kSrcIdx0));
    rows.push_back(Reg(kMac, 37, "idx1", RegFormat::kWord, kSrcIdx1));
    rows.push_back(Reg(kMac, 38, "qr0", RegFormat::kWord, kSrcQr0));
    rows.push_back(Reg(kMac, 39, "qr1", RegFormat::kWord, kSrcQr1));
    rows.push_back(Reg(kMac, 40, "qx0", RegFormat::kWord, kSrcQx0));
    rows.push_back(Reg(kMac, 41, "qx1", RegFormat::kWord, kSrcQx1));
    rows.push_back(Reg(kMac, 0x100, "msw", RegFormat::kWord, kSrcMsw));
    struct F {
        const char* name;
        uint8_t first, width;
    };
    const F msw[] = {{"mae", 0, 8}, {"n", 8, 1},  {"z", 9, 1},   {"c", 10, 1},
                     {"sv", 11, 1}, {"e", 12, 1}, {"sl", 13, 1}, {"mir", 14, 1}};
    // Field codes count up from one past their register's code, so msw's eight fields take
    // 0x101-0x108, and the Empty row takes 0x109.
    uint16_t code = 0x101;
    for (const F& f : msw) rows.push_back(Field(kMac, code++, f.name, kSrcMsw, f.first, f.width));
    rows.push_back(Empty(kMac, 0x109));
    rows.push_back(Reg(kMac, 0x200, "mcw", RegFormat::kWord, kSrcMcw));
    const F mcw[] = {{"ms", 9, 1}, {"mp", 10, 1}, {"cm", 0, 0}, {"vm", 0, 0},
                     {"em", 0, 0}, {"lm", 0, 0},  {"mie", 0, 0}};
    code = 0x201;
    for (const F& f : mcw) rows.push_back(Field(kMac, code++, f.name, kSrcMcw, f.first, f.width));
    rows.push_back(Empty(kMac, 0x208));
    rows.push_back(Reg(kMac, 0x300, "mrw", RegFormat::kWord, kSrcMrw));
    rows.push_back(Field(kMac, 0x301, "cnt", kSrcMrw, 0, 16));
    rows.push_back(Field(kMac, 0x302, "mr", kSrcMrw, 0, 0));
    rows.push_back(Empty(kMac, 0x303));
    rows.push_back(Reg(kSys, 0x30, "cp", RegFormat::kWord, kSrcCp));
    // A long row: Read joins SPSEG as the high 16 bits with SP as the low 16.
    rows.push_back(Reg(kSys, 0x31, "sp", RegFormat::kLong, kSrcSp));
    rows.push_back(Reg(kSys, 0x32, "mdl", RegFormat::kWord, kSrcMdl));
    rows.push_back(Reg(kSys, 0x33, "mdh", RegFormat::kWord, kSrcMdh));
    for (uint16_t n = 0; n < 4; ++n) {
        static const char* const kDpp[4] = {"dpp0", "dpp1", "dpp2", "dpp3"};
        rows.push_back(Reg(kSys, uint16_t(0x34 + n), kDpp[n], RegFormat::kWord, uint16_t(kSrcDpp0 + n)));
    }
    // The PC row carries kRowPcValue, and its value comes straight from copy_.pc rather than from
    // a block word.
    RegViewRow pc = Reg(kSys, 0x38, "PC $", RegFormat::kLong, kSrcPc);
    pc.flags = tslink::kRowPcValue;
    rows.push_back(pc);
    rows.push_back(Reg(kSys, 0x400, "psw", RegFormat::kWord, kSrcPsw));
    // bank spans bits 8-9 and ilvl bits 12-15. These twelve fields take codes 0x401-0x40C, and the
    // Empty row follows at 0x40D.
    const F psw[] = {{"n", 0, 1},    {"c", 1, 1},    {"v", 2, 1},    {"z", 3, 1},      {"e", 4, 1},    {"mulip", 5, 1},
                     {"usr0", 6, 1}, {"usr1", 7, 1}, {"bank", 8, 2}, {"hlden", 10, 1}, {"ien", 11, 1}, {"ilvl", 12, 4}};
    code = 0x401;
    for (const F& f : psw) rows.push_back(Field(kSys, code++, f.name, kSrcPsw, f.first, f.width));
    rows.push_back(Empty(kSys, 0x40D));
    return t;
}

// view_ is built from a fresh table with this object as its port. busy_ stays true until the first
// initialisation or refresh.
Xc166RegViews::Xc166RegViews(Xc166Driver& driver)
    : tslink::AgdiRegViewPort(driver), driver_(driver), view_(XcRegViewTable(), *this) {}

// get and set are captured by value, so the hook still holds them after Install returns. Both
// hooks capture this, so this object must outlive the driver's calls through them.
void Xc166RegViews::Install(tslink::TRegViewGet get, tslink::TRegViewSet set) {
    driver_.Extensions().registerViews = [this, get, set] { view_.Register(driver_, get, set); };
    driver_.Extensions().coreInitialised = [this](const XcRegisterBlock& block) {
        copy_ = block;
        busy_ = false;
    };
}

// A failure the refresh or an edit met (a status or the probe's link) counts at once.
bool Xc166RegViews::LinkLost() { return driver_.Engine().CheckLinkLost(); }

// Edits are refused until busy_ has been cleared by an initialisation or a refresh, and also
// whenever the target is executing.
bool Xc166RegViews::EditsRefused() { return busy_ || driver_.Engine().Executing(); }

// The target's registers are read into the engine before copying, so copy_ reflects the target
// now, not an older block.
void Xc166RegViews::Follow() {
    Xc166Engine& e = driver_.Engine();
    e.ReadRegisterBlock();
    copy_ = e.Block();
}

// The copy is refreshed before busy_ clears and before its pc goes to the driver, so StorePc gets
// the freshly read value.
void Xc166RegViews::Refresh() {
    Follow();
    busy_ = false;
    driver_.StorePc(copy_.pc);
}

int32_t Xc166RegViews::RegViewSet(tslink::TUvRegItem& item, uint64_t value) {
    // An edit starts from the registers as the target holds them now (another window or a
    // memory write may have changed them since the copy was taken), so that it changes only what
    // the host wrote.
    if (!busy_ && !driver_.Engine().Executing() && !LinkLost()) Follow();
    return view_.RegViewSet(item, value);
}

// Example: spseg 0x0002 and sp 0xFC00 read as 0x0002FC00. A source with no register yields
// nullopt.
std::optional<uint32_t> Xc166RegViews::Read(uint16_t source) {
    if (source == kSrcSp) return uint32_t(copy_.spseg) << 16 | copy_.sp;
    if (source == kSrcPc) return copy_.pc;
    if (uint16_t* word = WordOf(copy_, source)) return *word;
    return std::nullopt;
}

void Xc166RegViews::Write(uint16_t source, uint32_t value) {
    Xc166Engine& e = driver_.Engine();
    // A register's word goes where the block's table places it (mac and mas are in no word: they
    // change only the copy).
    auto write = [&](uint16_t* word, uint16_t v) {
        *word = v;
        if (const std::optional<uint32_t> address = e.AddressOf(copy_, word)) e.WriteSfr(*address, v);
    };
    // SP is split back into two words: 0x0002FC00 stores sp 0xFC00 and spseg 0x0002, each sent to
    // its own SFR.
    if (source == kSrcSp) {
        write(&copy_.sp, uint16_t(value));
        write(&copy_.spseg, uint16_t(value >> 16));
    } else if (source == kSrcPc) {
        // PC is only masked with kTopAddress into the copy; it reaches the target through
        // WriteRegisterBlock below.
        copy_.pc = value & kTopAddress;
    } else if (uint16_t* word = WordOf(copy_, source)) {
        write(word, uint16_t(value));
    }
    // The pc to the target, and the copy becomes the driver's block; a CP written moves the bank,
    // whose registers the copy then shows.
    e.WriteRegisterBlock(copy_);
    // Re-reading after the write shows what the target now holds, for example the registers of the
    // new bank after a CP write.
    Follow();
}

}  // namespace xc166
