// The register views of every uVision driver: a table of groups and items handed to the host
// with HostCallback code 3, and the two callbacks the host calls with an item of that table:
// get (refresh the driver's copy of the registers, nothing, or format one item) and set (write an
// edited value back). A driver gives the table as data and a port to its registers; the texts,
// the change tracking (highlight and repaint), the field arithmetic, the set policy and the
// lost-link report are this unit's.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/agdi/AgdiHost.h"

namespace tslink {

class AgdiDriver;

// ---------------------------------------------------------------------------------------------
// The table

// How an item shows its register, and so how an edit of it is written.
enum class RegFormat : uint8_t {
    kEmpty,  // an empty row: its text is left as it is, its value is 0; not changeable, set answers 0
    kWord,   // "0x" and 4 upper-case hex digits of the low 16 bits
    kByte,   // "0x" and 2 digits of the low 8 bits
    kLong,   // "0x" and 8 digits; repainted at every format
    kField,  // the field (position, width) of the register: width 0 "?" (value 0), 1..4 one digit
             // and two blanks, 5..8 as kByte, 9..16 as kWord, wider as kLong (not repainted always);
             // an edit replaces the field's bits only
    kText,   // a text of the driver's (RegViewPort::Text), value 0; not changeable, and an edit is
             // accepted without a change
};

// Row flags.
constexpr uint8_t kRowIsPc = 0x01;     // the host's is-pc flag
constexpr uint8_t kRowPcValue = 0x02;  // shown new but never highlighted: the value is taken
                                       // as seen before the comparison, and the item is repainted
                                       // whenever its text is rewritten

struct RegViewGroupRow {
    std::string name;
    uint8_t display = 0;  // the host shows the group expanded
};

struct RegViewRow {
    uint16_t group = 0;
    uint16_t code = 0;  // the item code the host passes back
    std::string name;   // empty for an empty row; padded to RegViewTable::namePad
    RegFormat format = RegFormat::kEmpty;
    uint16_t source = 0;   // the register, as the driver's port names it
    uint8_t position = 0;  // kField: the field's first bit
    uint8_t width = 0;     // kField: the field's width in bits (0: no field, shown "?")
    uint8_t flags = 0;     // kRowIsPc, kRowPcValue
};

// What the set callback does.
enum class RegSetPolicy : uint8_t {
    kRefuse,  // every edit answers 0 and changes nothing (registers are edited elsewhere)
    kAccept,  // edits are written through the port, a field's value cut to the field's width
};

struct RegViewTable {
    std::vector<RegViewGroupRow> groups;
    std::vector<RegViewRow> rows;
    // Names are padded with blanks to this many characters (0: kept as given; an empty name stays
    // empty). The host's name field holds 15.
    size_t namePad = 0;
    // true: every format writes the item's text; false: the text is left as it is when the value
    // equals the item's stored value and the text is not empty.
    bool rewriteUnchangedText = true;
    RegSetPolicy setPolicy = RegSetPolicy::kAccept;
    // The answer of an accepted edit (also when the register does not exist at the moment and
    // nothing changes).
    int32_t acceptedResult = 1;
    // Item codes outside the table that an edit answers with acceptedResult, without a change.
    std::vector<uint16_t> acceptedWithoutChange;
};

// ---------------------------------------------------------------------------------------------
// What the view needs of a driver. Every call comes on the host's thread of the callback.
class RegViewPort {
public:
    virtual ~RegViewPort() = default;
    // While the link is lost both callbacks do nothing at all.
    virtual bool LinkLost() = 0;
    // Edits are refused (answer 0): a step or go is executing, or the driver's copy is not ready.
    virtual bool EditsRefused() = 0;
    // The refresh: the core state brought up to date (not while a run executes), copied into the
    // driver's view copy, and the copy's pc stored into the host's pc variable.
    virtual void Refresh() = 0;
    // A register of the view copy; none when it does not exist at the moment (shown as dashes).
    virtual std::optional<uint32_t> Read(uint16_t source) = 0;
    // An edit: the register's new value into the view copy and on to the driver's register block
    // or the target, as the driver does it.
    virtual void Write(uint16_t source, uint32_t value) = 0;
    // The text of a kText item.
    virtual std::string Text(uint16_t source);
    // The link was found lost during a callback: report it to the user and the host (the host
    // layer's tail reports each loss once).
    virtual void ReportLinkLost() = 0;
};

// A port whose lost-link report goes through the host layer's tail: the memory cache freed, the
// link error shown (showBox) and the loss posted to the host, once per loss whoever meets it.
class AgdiRegViewPort : public RegViewPort {
public:
    explicit AgdiRegViewPort(AgdiDriver& host, bool showBox = true) : host_(host), showBox_(showBox) {}
    void ReportLinkLost() override;

protected:
    AgdiDriver& host_;

private:
    bool showBox_;
};

// ---------------------------------------------------------------------------------------------
// Field arithmetic.

// The bits first .. first + width - 1 of word, shifted down.
uint32_t BitField(uint32_t word, unsigned first, unsigned width);
// word with the bits first .. first + width - 1 replaced by value, cut to width bits (the bits
// above the field never change); width 0 leaves the word as it is.
uint32_t SetBitField(uint32_t word, unsigned first, unsigned width, uint32_t value);

// The get callback's code: its top four bits select the job.
constexpr uint32_t kRegViewRefresh = 0x8;
constexpr uint32_t kRegViewNothing = 0x4;

// ---------------------------------------------------------------------------------------------
// One driver's register view: the records the host reads and writes, built from the table.
class RegView {
public:
    RegView(RegViewTable table, RegViewPort& port);
    RegView(const RegView&) = delete;
    RegView& operator=(const RegView&) = delete;

    // The description handed to the host; get and set are the DLL's C-convention callbacks
    // (RegViewCallbacks). It lives as long as the view.
    TRegViewDesc& Description(TRegViewGet get, TRegViewSet set);
    // HostCallback code 3 with the description (after each successful connect).
    void Register(AgdiDriver& host, TRegViewGet get, TRegViewSet set);

    std::vector<TUvRegGroup>& Groups() { return groups_; }
    std::vector<TUvRegItem>& Items() { return items_; }
    const RegViewTable& Table() const { return table_; }

    // The host's callbacks. The item is the host's record (the table's or a copy of it): it is
    // found by its group and code (by its code alone when the pair is not in the table). A refresh
    // needs no item; a nil item is formatted or written never.
    void RegViewGet(TUvRegItem* item, uint32_t code);
    [[nodiscard]] int32_t RegViewSet(TUvRegItem& item, uint64_t value);

private:
    const RegViewRow* Find(const TUvRegItem& item) const;
    void Refresh();
    void FormatItem(TUvRegItem& item);
    // Shown is the text of a row; none for an empty row, whose text stays as it is.
    struct Shown {
        uint32_t value = 0;
        std::optional<std::string> text;
        bool repaintAlways = false;
    };
    Shown Show(const RegViewRow& row);

    RegViewTable table_;
    RegViewPort& port_;
    std::vector<TUvRegGroup> groups_;
    std::vector<TUvRegItem> items_;
    TRegViewDesc description_{};
    // A refresh is under way: an edit arriving meanwhile is refused.
    std::atomic<bool> refreshing_{false};
};

// The C-convention callbacks of one DLL's view: the host passes no context, so they reach the
// one driver object through the DLL's accessor (the exports' own), and nothing escapes them.
// View: a class with RegViewGet(TUvRegItem*, uint32_t) and RegViewSet(TUvRegItem&, uint64_t).
template <class View, View& (*Access)()>
struct RegViewCallbacks {
    static void AGDI_CDECL Get(TUvRegItem* item, uint32_t code) {
        try {
            Access().RegViewGet(item, code);
        } catch (...) {}
    }
    static int32_t AGDI_CDECL Set(TUvRegItem* item, const uint64_t* value) {
        try {
            if (!item || !value) return 0;
            return Access().RegViewSet(*item, *value);
        } catch (...) {
            return 0;
        }
    }
};

}  // namespace tslink
