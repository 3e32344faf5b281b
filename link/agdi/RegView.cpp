/*
 * Builds the host's group and item records from a driver's register table, and serves the host's
 * get and set callbacks against them. The constructor fills both vectors once. Description and
 * Register hand the host pointers into those vectors, so they must not grow afterwards. A get
 * either refreshes the driver's copy through the port or formats one item: Find maps the record to
 * a table row, Show reads and renders it, and FormatItem compares the result with the record's
 * stored value to set highlight and repaint. A set writes through the port unless the policy, the
 * link, the port or a running refresh refuses it.
 */
#include "link/agdi/RegView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/agdi/AgdiDriver.h"

namespace tslink {

namespace {

// The record's value field is copied as 8 bytes, so its alignment and declared type do not matter;
// StoreValue writes the same 8 bytes back.
uint64_t StoredValue(const TUvRegItem& item) {
    uint64_t v;
    std::memcpy(&v, &item.value, sizeof v);
    return v;
}

void StoreValue(TUvRegItem& item, uint32_t value) {
    const uint64_t v = value;  // the high word is 0
    std::memcpy(&item.value, &v, sizeof v);
}

// Shifting a 32-bit 1 by 32 is undefined, so full width takes the all-ones mask directly.
uint32_t WidthMask(unsigned width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }

std::string Hex(uint32_t value, unsigned digits) {
    char text[16];
    // Masking to digits*4 bits first makes a kWord row holding 0x12345 print 0x2345.
    std::snprintf(text, sizeof text, "0x%0*X", int(digits), unsigned(value & WidthMask(digits * 4)));
    return text;
}

}  // namespace

std::string RegViewPort::Text(uint16_t) { return ""; }

void AgdiRegViewPort::ReportLinkLost() { host_.CheckLinkLostTail(showBox_); }

uint32_t BitField(uint32_t word, unsigned first, unsigned width) {
    // Example: word 0xABCD, first 4, width 8 gives 0xBC.
    if (width == 0 || first >= 32) return 0;
    return (word >> first) & WidthMask(width);
}

uint32_t SetBitField(uint32_t word, unsigned first, unsigned width, uint32_t value) {
    if (width == 0 || first >= 32) return word;
    const uint32_t mask = WidthMask(width) << first;
    // The value is shifted into place and then masked, so its bits above width drop: word 0xFF00,
    // first 4, width 4, value 0x1F gives 0xFFF0.
    return (word & ~mask) | ((value << first) & mask);
}

RegView::RegView(RegViewTable table, RegViewPort& port) : table_(std::move(table)), port_(port) {
    groups_.reserve(table_.groups.size());
    // Each group record points at the table's own name string, which lives as long as table_.
    for (const RegViewGroupRow& g : table_.groups) groups_.push_back({0, g.display, g.name.c_str()});
    items_.reserve(table_.rows.size());
    for (const RegViewRow& row : table_.rows) {
        TUvRegItem it{};
        it.kind = 1;
        it.group = row.group;
        it.item = row.code;
        // '%-*s' pads with blanks to namePad, capped at the field size less one for the NUL. An
        // empty name keeps the zeroed field.
        if (!row.name.empty())
            std::snprintf(it.name, sizeof it.name, "%-*s", int(std::min(table_.namePad, sizeof it.name - 1)),
                          row.name.c_str());
        it.isPc = (row.flags & kRowIsPc) ? 1 : 0;
        it.changeable = row.format != RegFormat::kEmpty && row.format != RegFormat::kText;
        items_.push_back(it);
    }
}

TRegViewDesc& RegView::Description(TRegViewGet get, TRegViewSet set) {
    // The returned reference is to a member, so it stays valid as long as the view does.
    description_ = {int32_t(groups_.size()), int32_t(items_.size()), groups_.data(), items_.data(), get, set};
    return description_;
}

void RegView::Register(AgdiDriver& host, TRegViewGet get, TRegViewSet set) {
    host.CallHost(kHostRegisterView, &Description(get, set));
}

const RegViewRow* RegView::Find(const TUvRegItem& item) const {
    const uint16_t group = item.group, code = item.item;
    const RegViewRow* byCode = nullptr;
    // An exact group and code pair wins; otherwise the first row with that code is used. With rows
    // (1,5) and (2,5), an item (3,5) gets row (1,5).
    for (const RegViewRow& row : table_.rows) {
        if (row.code != code) continue;
        if (row.group == group) return &row;
        if (!byCode) byCode = &row;
    }
    return byCode;
}

void RegView::RegViewGet(TUvRegItem* item, uint32_t code) {
    switch (code >> 28) {
        case kRegViewRefresh: Refresh(); break;
        case kRegViewNothing: break;
        default:
            if (item) FormatItem(*item);
            break;
    }
}

void RegView::Refresh() {
    // refreshing_ is raised around the port's refresh so RegViewSet refuses edits meanwhile.
    if (port_.LinkLost()) return;
    refreshing_ = true;
    port_.Refresh();
    refreshing_ = false;
    if (port_.LinkLost()) port_.ReportLinkLost();
}

RegView::Shown RegView::Show(const RegViewRow& row) {
    Shown shown;
    switch (row.format) {
        case RegFormat::kEmpty: break;
        case RegFormat::kText: shown.text = port_.Text(row.source); break;
        case RegFormat::kWord:
        case RegFormat::kByte:
        case RegFormat::kLong: {
            const unsigned digits = row.format == RegFormat::kWord ? 4 : row.format == RegFormat::kByte ? 2 : 8;
            shown.repaintAlways = row.format == RegFormat::kLong;
            const std::optional<uint32_t> reg = port_.Read(row.source);
            if (reg) {
                shown.value = *reg;
                shown.text = Hex(*reg, digits);
            } else {
                // A register that does not exist shows one dash per digit, and its value stays 0.
                shown.text = std::string(digits, '-');
            }
            break;
        }
        case RegFormat::kField: {
            if (row.width == 0) {
                shown.text = "?";
                break;
            }
            const std::optional<uint32_t> reg = port_.Read(row.source);
            if (!reg) {
                shown.text = "-";
                break;
            }
            shown.value = BitField(*reg, row.position, row.width);
            // A field of width 12 holding 0xABC prints four digits, 0x0ABC.
            if (row.width <= 4) {
                char text[8];
                std::snprintf(text, sizeof text, "%X  ", unsigned(shown.value));
                shown.text = text;
            } else {
                shown.text = Hex(shown.value, row.width <= 8 ? 2 : row.width <= 16 ? 4 : 8);
            }
            break;
        }
    }
    return shown;
}

void RegView::FormatItem(TUvRegItem& item) {
    if (port_.LinkLost()) return;
    item.repaint = 0;
    const RegViewRow* row = Find(item);
    // Without a row, the value is 0 and there is no text, so the item's text is left alone.
    const Shown shown = row ? Show(*row) : Shown();
    const bool pc = row && (row->flags & kRowPcValue);
    uint64_t stored = StoredValue(item);
    if (shown.text && (table_.rewriteUnchangedText || shown.value != stored || item.text[0] == 0)) {
        std::snprintf(item.text, sizeof item.text, "%s", shown.text->c_str());
        if (pc) item.repaint = 1;
    }
    if (shown.repaintAlways) item.repaint = 1;
    // Comparing a pc-value row against its own new value means it never highlights, and an old
    // highlight drops without a repaint of its own.
    if (pc) {
        stored = shown.value;
        item.highlight = 0;
    }
    // Stored 5 and shown 7 highlights; formatting 7 again clears the highlight, and both cases
    // repaint.
    if (shown.value != stored) {
        item.highlight = 1;
        item.repaint = 1;
    } else if (item.highlight) {
        item.highlight = 0;
        item.repaint = 1;
    }
    // Stored for the next format's comparison.
    StoreValue(item, shown.value);
}

int32_t RegView::RegViewSet(TUvRegItem& item, uint64_t value64) {
    if (table_.setPolicy == RegSetPolicy::kRefuse) return 0;
    if (port_.LinkLost() || port_.EditsRefused() || refreshing_) return 0;
    const uint32_t value = uint32_t(value64);  // the low word is the value
    const RegViewRow* row = Find(item);
    if (!row) {
        const std::vector<uint16_t>& extra = table_.acceptedWithoutChange;
        // Listed codes answer acceptedResult without writing anything.
        return std::find(extra.begin(), extra.end(), uint16_t(item.item)) != extra.end() ? table_.acceptedResult : 0;
    }
    switch (row->format) {
        case RegFormat::kEmpty: return 0;
        // A text row is accepted without writing anything.
        case RegFormat::kText: break;
        default:
            // A register that does not exist at the moment takes nothing.
            if (const std::optional<uint32_t> reg = port_.Read(row->source)) {
                const bool field = row->format == RegFormat::kField;
                // A field is a read-modify-write that changes only its own bits; the other formats
                // write the low word as given.
                port_.Write(row->source, field ? SetBitField(*reg, row->position, row->width, value) : value);
            }
            break;
    }
    if (port_.LinkLost()) port_.ReportLinkLost();
    return table_.acceptedResult;
}

}  // namespace tslink
