// The records that uVision hands to an AGDI target driver, and the driver's calls back into it.
// Shared by every uVision driver. The layouts are the host's: each offset below is what the host
// reads and writes in the 32-bit Windows build, where the static_asserts check them. Pointer
// fields are pointer-sized, so the same declarations serve host stand-ins and tests on 64-bit
// machines (with other offsets). Engine code never reads these records: the export layer turns
// them into plain values with the helpers at the end of this header.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#if defined(_WIN32)
#define AGDI_CDECL __cdecl
#else
#define AGDI_CDECL
#endif

namespace tslink {

// ---------------------------------------------------------------------------------------------
// Options block: what DllUv3Cap and the EnumUv export receive.
struct TUvOptionsBlock {
    uint32_t reserved0;          // 0
    const char* toolPath;        // 4: the tool path (DllUv3Cap)
    uint32_t reserved8[3];       // 8
    char* optionBuffer;          // 20: the option string buffer, kOptionBufferSize bytes
    uint8_t reserved24[1016];    // 24
    char pathText[260];          // 1040: the tool path inline (EnumUv)
    char optionText[1024];       // 1300: the option string inline (EnumUv)
    uint8_t reserved2324[2744];  // 2324
    int32_t crystal;             // 5068: crystal frequency in Hz
    char text1[64];              // 5072
    char text2[64];              // 5136
};

constexpr size_t kOptionBufferSize = 1024;  // the host's option buffer: 1023 characters and a NUL

// ---------------------------------------------------------------------------------------------
// A node of the host's breakpoint list.
struct TUvBreakpoint {
    TUvBreakpoint* next;     // 0: nil ends the list
    uint32_t reserved4;      // 4
    uint32_t flags;          // 8: 0x10 enabled; low four bits the kind
    uint32_t address;        // 12
    uint32_t reserved16[6];  // 16
    int32_t count;           // 40: takes effect at 1, else decremented
    uint32_t reserved44[2];  // 44
    const char* command;     // 52: command text, nil when none
};

constexpr uint32_t kBpEnabled = 0x10;
constexpr uint32_t kBpKindMask = 0x0F;
enum TUvBreakKind : uint32_t { kBpExecution = 0, kBpAccessRead = 1, kBpAccessWrite = 2 };

// ---------------------------------------------------------------------------------------------
// The host's progress bar (HostCallback code 2).
struct TUvProgress {
    int32_t job;       // 0: 1 open with text, 2 close, 3 set percent
    int32_t percent;   // 4: at most 100
    int32_t zero;      // 8
    int32_t maximum;   // 12: 100
    const char* text;  // 16
};

enum TUvProgressJob : int32_t { kProgressOpen = 1, kProgressClose = 2, kProgressSet = 3 };

// ---------------------------------------------------------------------------------------------
// A download record (HostCallback code 15 walks them; byte count 0 ends the walk).
struct TUvDownloadRecord {
    uint32_t start;       // 0
    uint32_t count;       // 4
    const uint8_t* data;  // 8
    uint32_t total;       // 12: byte count of the whole download
};

// ---------------------------------------------------------------------------------------------
// Register views (HostCallback code 3).
#pragma pack(push, 1)
struct TUvRegGroup {
    uint8_t kind;      // 0: 0
    uint8_t display;   // 1: shown expanded
    const char* name;  // 2
};

struct TUvRegItem {
    uint8_t kind;        // 0: 1
    uint16_t group;      // 1
    uint16_t item;       // 3
    char name[16];       // 5
    uint8_t isPc;        // 21
    uint8_t changeable;  // 22
    uint8_t highlight;   // 23
    uint8_t repaint;     // 24
    char text[32];       // 25
    uint64_t value;      // 57
};
#pragma pack(pop)

using TRegViewGet = void(AGDI_CDECL*)(TUvRegItem* item, uint32_t code);
using TRegViewSet = int32_t(AGDI_CDECL*)(TUvRegItem* item, const uint64_t* value);

struct TRegViewDesc {
    int32_t groupCount;   // 0
    int32_t itemCount;    // 4
    TUvRegGroup* groups;  // 8
    TUvRegItem* items;    // 12
    TRegViewGet get;      // 16
    TRegViewSet set;      // 20
};

// ---------------------------------------------------------------------------------------------
// The address records of AG_MemAcc and AG_MemAtt.
struct TAgMemAccRecord {
    uint32_t address;  // 0
    uint32_t error;    // 4: receives the error value
};

struct TAgMemAttRecord {
    union {
        uint32_t address;           // 0: the address asked about
        uint32_t* attributeWord;    // 0: code 2 answers with the attribute word
        uint16_t* attributeWord16;  // 0: the same for a cache of 16-bit attribute words
    };
    uint32_t result;  // 4
    uint32_t length;  // 8
};

// ---------------------------------------------------------------------------------------------
// Calls back into the host.
using THostCallback = void*(AGDI_CDECL*)(int32_t code, void* argument);

enum THostCallbackCode : int32_t {
    kHostProgress = 2,
    kHostRegisterView = 3,
    kHostCommand = 4,
    kHostNextDownloadRecord = 15,
};

// Window message codes (wParam) sent or posted to the host window with the host's message number.
enum THostWindowCode : uint32_t { kHostLinkLost = 5, kHostOutputLine = 6 };

// AG_Init codes: the group is the high byte.
constexpr uint32_t kAgGroupMask = 0xFF00;
enum TAgInitCode : uint32_t {
    kAgConnectGroup = 0x100,
    kAgFeatureGroup = 0x200,
    kAgHandOverGroup = 0x300,
    kAgNoticeGroup = 0x400,
    kAgStoreNil1 = 0x307,
    kAgStoreNil2 = 0x308,
    kAgHandle1 = 0x309,
    kAgHostWindow = 0x30A,
    kAgHandle3 = 0x30B,
    kAgBreakpointList = 0x30E,
    kAgPcVariable = 0x30F,
    kAgMessageNumber = 0x311,
    kAgHostCallback = 0x312,
    kAgCheckDownload = 0x313,
    kAgDownload = 0x314,
    kAgDisconnect = 0x40C,
    kAgReset = 0x40D,
    kAgBreakpointsChanged1 = 0x410,
    kAgBreakpointsChanged2 = 0x411,
};

// Export results.
constexpr uint32_t kAgOk = 0;
constexpr uint32_t kAgRefused = 1;
constexpr uint32_t kAgReadError = 2;
constexpr uint32_t kAgNotHandled = 3;
constexpr uint32_t kAgWriteError = 5;
constexpr uint32_t kAgNoPage = 0x80000000u;

// AG_GoStep codes.
enum TGoStepCode : uint32_t { kGoStop = 1, kGoStep = 2, kGoUntil = 3, kGoRun = 4 };

// AG_MemAcc codes. Code 4 is a read the cache does not serve in the ARM7 and XC166 drivers and a
// read of code space in the 8051 drivers; code 10 answers the error value the record holds.
enum TMemAccCode : uint32_t {
    kMemRead = 1,
    kMemWrite = 2,
    kMemDownload = 3,
    kMemReadUncached = 4,
    kMemCodeRead = 4,
    kMemCheck = 10,
};

// AG_MemAtt codes: the attributes of a range set, the address's attribute word handed out, one
// attribute added (ARM7).
enum TMemAttCode : uint32_t { kMemAttSet = 1, kMemAttWord = 2, kMemAttAdd = 3 };

// AG_RegAcc and AG_AllReg codes.
enum TRegAccessCode : uint32_t { kRegRead = 1, kRegWrite = 2 };

// AG_BpInfo codes: the marks of an address (1 and 7), every mark of the host's list disabled or
// cleared (5, 6), one address's mark enabled, disabled, cleared or set enabled (8 to 11).
enum TBpInfoCode : uint32_t {
    kBpInfoMarks = 1,
    kBpInfoDisableAll = 5,
    kBpInfoClearAll = 6,
    kBpInfoMarksAgain = 7,
    kBpInfoEnable = 8,
    kBpInfoDisable = 9,
    kBpInfoClear = 10,
    kBpInfoSetEnabled = 11,
};

// AG_BreakFunc codes: a breakpoint set (1) or changed (4) marks its address as the record's flags
// say, a cleared one (2) clears both marks, 3 does nothing, and 5 asks whether the record is taken.
enum TBreakFuncCode : uint32_t {
    kBreakSet = 1,
    kBreakClear = 2,
    kBreakNothing = 3,
    kBreakChange = 4,
    kBreakAccept = 5
};

// AG_HistFunc codes: the history record.
enum THistFuncCode : uint32_t { kHistRecord = 3 };

// DllUv3Cap's codes: the two that run the setup dialog, the family query, and the two host
// queries every driver answers with 1.
enum TUv3CapCode : uint32_t {
    kUv3CapSetup = 1,
    kUv3CapFamily = 2,
    kUv3CapQuery100 = 100,
    kUv3CapQuery109 = 109,
    kUv3CapSetupAgain = 110,
};
// The EnumUv export's code: the options are read (other codes answer 0).
constexpr uint32_t kEnumUvParse = 2;

// ---------------------------------------------------------------------------------------------
// The exports of a uVision driver, as a host resolves them (by name from the DLL, or a driver's
// own functions linked into a native host). The EnumUv export's name is the driver's own.
struct AgdiExports {
    uint32_t(AGDI_CDECL* init)(uint32_t code, void* argument);
    uint32_t(AGDI_CDECL* memAcc)(uint32_t code, uint8_t* buffer, TAgMemAccRecord* address, uint32_t length);
    uint32_t(AGDI_CDECL* allReg)(uint32_t code, void* registers);
    uint32_t(AGDI_CDECL* regAcc)(uint32_t code, uint32_t number, uint32_t* value);
    uint32_t(AGDI_CDECL* memAtt)(uint32_t code, uint32_t bits, TAgMemAttRecord* record);
    uint32_t(AGDI_CDECL* bpInfo)(uint32_t code, uint32_t* address);
    TUvBreakpoint*(AGDI_CDECL* breakFunc)(uint32_t code, uint32_t second, uint32_t* address, TUvBreakpoint* bp);
    uint32_t(AGDI_CDECL* goStep)(uint32_t code, uint32_t count, uint32_t* address);
    uint32_t(AGDI_CDECL* serial)(uint32_t code, uint32_t number, uint32_t length, void* data);
    uint32_t(AGDI_CDECL* histFunc)(uint32_t code, int32_t index, int32_t direction, void* data);
    int32_t(AGDI_CDECL* uv3Cap)(uint32_t code, TUvOptionsBlock* block);
    int32_t(AGDI_CDECL* enumUv)(TUvOptionsBlock* block, uint32_t code);
};
constexpr size_t kAgdiExportCount = 12;

// The export names in the order of AgdiExports, the last one the driver's EnumUv name
// ("EnumUvARM7", "EnumUv3167", "EnumUv351").
struct AgdiExportNames {
    const char* names[kAgdiExportCount];
};
constexpr AgdiExportNames ExportNames(const char* enumUvName) {
    return {{"AG_Init", "AG_MemAcc", "AG_AllReg", "AG_RegAcc", "AG_MemAtt", "AG_BpInfo", "AG_BreakFunc", "AG_GoStep",
             "AG_Serial", "AG_HistFunc", "DllUv3Cap", enumUvName}};
}

// ---------------------------------------------------------------------------------------------
// Plain values out of the host records. Every pointer the host may leave nil is checked.

// The text at p, at most maxLength characters and never past its NUL; empty for nil.
std::string HostText(const char* p, size_t maxLength);

// What an options block carries, as plain values.
struct UvOptions {
    std::string pathText;
    std::string optionText;
    int32_t crystal = 0;
    // The option text filled its buffer to the last byte, with no NUL: the project's string is
    // longer than the buffer, and optionText is its first kOptionBufferSize - 1 characters.
    bool optionTextCut = false;
};

// DllUv3Cap reads the texts through the pointers at offsets 4 and 20 (the option buffer is
// kOptionBufferSize bytes).
UvOptions ReadSetupOptions(const TUvOptionsBlock& block);
// The EnumUv export reads the inline texts at offsets 1040 and 1300.
UvOptions ReadEnumOptions(const TUvOptionsBlock& block);

// Calls the host callback when there is one; nil otherwise.
void* CallHost(THostCallback callback, int32_t code, void* argument);

// A plain copy of one breakpoint node.
struct UvBreakpoint {
    uint32_t flags = 0;
    uint32_t address = 0;
    int32_t count = 0;
    std::string command;
    bool Enabled() const { return (flags & kBpEnabled) != 0; }
    uint32_t Kind() const { return flags & kBpKindMask; }
};

// Visits the host's breakpoint list from head (nil: empty) in order. The walk ends at a nil next
// pointer and, to survive a host list that loops, after kMaxBreakpointNodes nodes. The visitor
// gets the node itself (the export layer changes nothing in it; it is given for the identity).
constexpr size_t kMaxBreakpointNodes = 65536;
template <class Visit>
size_t WalkBreakpoints(TUvBreakpoint* head, Visit visit) {
    size_t n = 0;
    for (TUvBreakpoint* node = head; node && n < kMaxBreakpointNodes; node = node->next, ++n) {
        UvBreakpoint plain;
        plain.flags = node->flags;
        plain.address = node->address;
        plain.count = node->count;
        plain.command = HostText(node->command, 1023);
        visit(*node, plain);
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(TUvOptionsBlock, toolPath) == 4, "options block");
static_assert(offsetof(TUvOptionsBlock, optionBuffer) == 20, "options block");
static_assert(offsetof(TUvOptionsBlock, pathText) == 1040, "options block");
static_assert(offsetof(TUvOptionsBlock, optionText) == 1300, "options block");
static_assert(offsetof(TUvOptionsBlock, crystal) == 5068, "options block");
static_assert(offsetof(TUvOptionsBlock, text1) == 5072, "options block");
static_assert(offsetof(TUvOptionsBlock, text2) == 5136, "options block");
static_assert(sizeof(TUvOptionsBlock) == 5200, "options block");

static_assert(offsetof(TUvBreakpoint, next) == 0, "breakpoint node");
static_assert(offsetof(TUvBreakpoint, flags) == 8, "breakpoint node");
static_assert(offsetof(TUvBreakpoint, address) == 12, "breakpoint node");
static_assert(offsetof(TUvBreakpoint, count) == 40, "breakpoint node");
static_assert(offsetof(TUvBreakpoint, command) == 52, "breakpoint node");

static_assert(offsetof(TUvProgress, job) == 0, "progress");
static_assert(offsetof(TUvProgress, percent) == 4, "progress");
static_assert(offsetof(TUvProgress, zero) == 8, "progress");
static_assert(offsetof(TUvProgress, maximum) == 12, "progress");
static_assert(offsetof(TUvProgress, text) == 16, "progress");
static_assert(sizeof(TUvProgress) == 20, "progress");

static_assert(offsetof(TUvDownloadRecord, start) == 0, "download record");
static_assert(offsetof(TUvDownloadRecord, count) == 4, "download record");
static_assert(offsetof(TUvDownloadRecord, data) == 8, "download record");
static_assert(offsetof(TUvDownloadRecord, total) == 12, "download record");
static_assert(sizeof(TUvDownloadRecord) == 16, "download record");

static_assert(sizeof(TUvRegGroup) == 6, "register group");
static_assert(offsetof(TUvRegGroup, name) == 2, "register group");

static_assert(offsetof(TRegViewDesc, groups) == 8, "register view description");
static_assert(offsetof(TRegViewDesc, items) == 12, "register view description");
static_assert(offsetof(TRegViewDesc, get) == 16, "register view description");
static_assert(offsetof(TRegViewDesc, set) == 20, "register view description");
static_assert(sizeof(TRegViewDesc) == 24, "register view description");

static_assert(sizeof(TAgMemAttRecord) == 12, "attribute record");
static_assert(offsetof(TAgMemAttRecord, result) == 4, "attribute record");
static_assert(offsetof(TAgMemAttRecord, length) == 8, "attribute record");
#endif

// Layouts that hold on every machine (no pointers inside).
static_assert(sizeof(TUvRegItem) == 65, "register item");
static_assert(offsetof(TUvRegItem, group) == 1, "register item");
static_assert(offsetof(TUvRegItem, item) == 3, "register item");
static_assert(offsetof(TUvRegItem, name) == 5, "register item");
static_assert(offsetof(TUvRegItem, isPc) == 21, "register item");
static_assert(offsetof(TUvRegItem, changeable) == 22, "register item");
static_assert(offsetof(TUvRegItem, highlight) == 23, "register item");
static_assert(offsetof(TUvRegItem, repaint) == 24, "register item");
static_assert(offsetof(TUvRegItem, text) == 25, "register item");
static_assert(offsetof(TUvRegItem, value) == 57, "register item");
static_assert(sizeof(TAgMemAccRecord) == 8, "access record");
static_assert(offsetof(TAgMemAccRecord, error) == 4, "access record");

}  // namespace tslink
