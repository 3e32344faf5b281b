// The RQ command set against the simulated emulator: the POD type, the memory blocks and their
// progress, the register snapshot of each POD group both ways, SFR access by address, the
// monitor record, the breakpoint map, the run flag and the POD options.

#include <gtest/gtest.h>

#include "tests/mcs51-emulator-uvision/RqRig.h"

using namespace rqtest;
using rq::PodGroup;

namespace {

// Each case ties a catalogue row to the simulated POD and to the PodGroup the driver should derive
// from it; rows 3 and 4 both land in the standard group.
struct GroupCase {
    const char* name;
    int row;
    sim::RqPod pod;
    PodGroup group;
};

const GroupCase kGroups[] = {
    {"standard", 3, sim::RqPod::Standard, PodGroup::Standard},
    {"standard, row 4", 4, sim::RqPod::Standard, PodGroup::Standard},
    {"hooks", 2, sim::RqPod::Hooks, PodGroup::Hooks},
    {"B-type", 5, sim::RqPod::BType, PodGroup::BType},
    {"bond-out", 1, sim::RqPod::BondOut, PodGroup::BondOut},
    {"LPC-small", 9, sim::RqPod::LpcSmall, PodGroup::LpcSmall},
    {"LPC-flash", 10, sim::RqPod::LpcFlash, PodGroup::LpcFlash},
    {"trainer", 56, sim::RqPod::Trainer, PodGroup::Trainer},
};

// A default setup that differs only in the simulated POD.
sim::RqSetup WithPod(sim::RqPod pod) {
    sim::RqSetup s;
    s.pod = pod;
    return s;
}

// Sets every register the snapshots can hold, then stops at the NOP at 0x0026.
const Bytes kRegisterProgram = {
    0x75, 0xD0, 0x20,  // MOV PSW,#20h
    0x75, 0x81, 0x50,  // MOV SP,#50h
    0x74, 0x3D,        // MOV A,#3Dh (odd parity)
    0x75, 0xF0, 0x5B,  // MOV B,#5Bh
    0x90, 0x12, 0x34,  // MOV DPTR,#1234h
    0x75, 0xA8, 0x85,  // MOV IE,#85h
    0x75, 0xA2, 0x01,  // MOV AUXR1,#01h
    0x75, 0x88, 0x05,  // MOV TCON,#05h
    0x75, 0xC8, 0x02,  // MOV T2CON,#02h
    0x78, 0x11, 0x79, 0x22, 0x7A, 0x33, 0x7B, 0x44, 0x7C, 0x55, 0x7D, 0x66,  // R0-R5
    0x00,              // 0x0026: NOP
    0x80, 0xFE,        // SJMP $
};
// Before the NOP come eight three-byte moves, one two-byte MOV A and six two-byte register loads:
// 8 * 3 + 2 + 12 = 38, so the NOP sits at 0x0026.
constexpr uint16_t kNop = 0x0026;

// Runs the register program to its breakpoint at the NOP and reads the registers.
void StopAtTheNop(PipeRig& rig) {
    rig.model.SetCode(0, kRegisterProgram);
    rig.Open();
    // The map byte kMapBreak at the NOP makes the emulator stop there, and the status words are
    // polled up to 100 times for the stopped bit.
    ASSERT_TRUE(rig.uusb.SetMapByte(kNop, rq::kMapBreak));
    rig.uusb.EmulatorGo();
    for (int i = 0; i < 100 && !(rig.uusb.StatusWord1() & rq::kStatusStopped); ++i) rig.uusb.ReadStatusWords();
    ASSERT_TRUE(rig.uusb.StatusWord1() & rq::kStatusStopped) << "the CPU did not stop";
    // The snapshot is cleared before the read, so a zero in a field the group does not report
    // proves the read left that field alone.
    rig.uusb.Snapshot() = rq::TRegisterSnapshot();
    ASSERT_TRUE(rig.uusb.ReadEmulatorRegisters());
}

bool Has(PodGroup g, std::initializer_list<PodGroup> set) { return std::find(set.begin(), set.end(), g) != set.end(); }

}  // namespace

// ReadPodType rotates the reply on the host until it finds a known pattern, and replies with no
// such rotation give 255. PodCodeOfType gives no code for types 0, 8 and 255.
TEST(RqCommands, PodTypeRotations) {
    struct Case {
        uint8_t reply;
        uint8_t type;
        std::optional<uint8_t> code;
    } cases[] = {
        {0xFF, 255, std::nullopt},  // bit 0 is 1 in every rotation
        {0x00, 255, std::nullopt},
        {0xE4, 2, 22},              // matches at once
        {0xC3, 8, std::nullopt},    // matches after six rotations (0xF0): type 8 is unknown
        {0xE0, 0, std::nullopt},    // type 0 is unknown too
        {0x72, 2, 22},              // 0xE4 after one rotation
        {0xE2, 1, 21},
        {0xE6, 3, 20},
        {0xE8, 4, 25},
        {0xEA, 5, 26},
        {0xEC, 6, 30},
        {0xEE, 7, 31},
        {0xBB, 7, 31},              // 0xEE after two rotations
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.reply));
        sim::RqSetup setup;
        setup.podTypeReply = c.reply;
        PipeRig rig(setup);
        rig.Open();
        EXPECT_EQ(rig.uusb.ReadPodType(), c.type);
        EXPECT_EQ(rq::PodCodeOfType(c.type), c.code);
        // A single request per reply shows the rotations happen on the host, not as repeated
        // reads.
        EXPECT_EQ(rig.Requests().size(), 1u);
    }
}

TEST(RqCommands, IdentityFamilyDigitAndMonitorVersion) {
    sim::RqSetup setup;
    setup.familyDigit = 2;
    PipeRig rig(setup);
    // Parameter cell 5 holds the monitor version that ReadIdentity reports.
    rig.model.SetParameter(5, 0x23);
    rig.Open();
    EXPECT_TRUE(rig.uusb.ReadIdentity());
    EXPECT_EQ(rig.uusb.FamilyDigit(), 2);
    EXPECT_EQ(rig.uusb.MonitorVersion(), 0x23);
    // The identity record kept in the emulator, written and read back.
    tslink::FillIdentity(rig.uusb.IdentityMirror(), "Y3ST51");
    rig.uusb.WriteIdentityRecord();
    EXPECT_EQ(rig.model.IdentityRecord(), rig.uusb.IdentityMirror());
    // Clearing the mirror before the read makes the later match come from the emulator's copy.
    rig.uusb.IdentityMirror().fill(0);
    rig.uusb.ReadIdentityRecord();
    EXPECT_TRUE(tslink::IdentityNames(rig.uusb.IdentityMirror(), "Y3ST51"));
}

// The engine's address rule serves a range up to the top of its space; the command set takes it
// as served and refuses one past the top whole.
TEST(RqCommands, RangesMoveTheirPiecesRefusePastTheSpaceAndShowProgressAboveSixteenPieces) {
    enum Kind { ReadX, WriteX, WriteC, ReadC };
    // Pieces carry at most 56 bytes. For example, 0x1000 bytes need 73 full pieces and one of
    // 0x1000 - 73 * 56 = 8 bytes, so 74 commands. The caption's end address is start + length - 1,
    // so 0x9F00 + 0x1000 - 1 gives 0AEFFH.
    struct Case {
        const char* name;
        Kind kind;
        uint32_t start, length;
        bool moved;              // the answer
        size_t commands;         // block commands sent
        uint32_t lastBytes;      // bytes of the last one
        std::string caption;     // empty: no progress
        uint16_t steps;
    } cases[] = {
        {"XDATA read of the top 0x10 bytes", ReadX, 0xFFF0, 0x10, true, 1, 0x10, "", 0},
        {"XDATA read from 0xFFF0 past the top: refused", ReadX, 0xFFF0, 0x40, false, 0, 0, "", 0},
        {"zero length", WriteX, 0x100, 0, true, 0, 0, "", 0},
        {"start past the space: refused", WriteX, 0x10000, 8, false, 0, 0, "", 0},
        {"code write past the top: refused", WriteC, 0xFF00, 0x101, false, 0, 0, "", 0},
        {"895 bytes: no progress", WriteX, 0, 895, true, 16, 895 - 15 * 56, "", 0},
        {"896 bytes: progress", WriteX, 0, 896, true, 16, 56, "Downloading data... 0000H - 037FH", 17},
        {"read XDATA", ReadX, 0x9F00, 0x1000, true, 74, 0x1000 - 73 * 56, "Uploading data... 9F00H - 0AEFFH", 74},
        {"write code, the whole space", WriteC, 0, 0x10000, true, 1171, 0x10000 - 1170 * 56,
         "Downloading program... 0000H - 0FFFFH", 1171},
        {"read code", ReadC, 0x1000, 0x2000, true, 147, 0x2000 - 146 * 56, "Uploading program... 1000H - 2FFFH",
         147},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeRig rig;
        rig.Open();
        // Distinct patterns in the two mirrors let each written byte be matched to its address in
        // the model.
        for (uint32_t a = 0; a < 0x10000; ++a) {
            rig.uusb.XdataMirror()[a] = static_cast<uint8_t>(a * 7);
            rig.uusb.CodeMirror()[a] = static_cast<uint8_t>(a * 13);
        }
        bool moved = false;
        switch (c.kind) {
        case ReadX: moved = rig.uusb.EmulatorReadXdata(c.start, c.length); break;
        case WriteX: moved = rig.uusb.EmulatorWriteXdata(c.start, c.length); break;
        case WriteC: moved = rig.uusb.EmulatorWriteCode(c.start, c.length); break;
        case ReadC: moved = rig.uusb.EmulatorReadCode(c.start, c.length); break;
        }
        // A range ending exactly at 0x10000, such as 0xFFF0 plus 0x10, is served in one piece. A
        // range that runs past 0x10000 or starts there is refused before any command goes out.
        EXPECT_EQ(moved, c.moved);
        auto requests = rig.Requests();
        ASSERT_EQ(requests.size(), c.commands);
        uint32_t expected = c.start;
        for (const Bytes& r : requests) {
            EXPECT_EQ(tslink::GetLe16(&r[2]), expected);
            // Byte 1 of each request is its length and bytes 2 and 3 are its start, little-endian.
            // Every piece but the last carries 56 bytes, and each piece starts where the previous
            // one ended.
            EXPECT_EQ(r[1], &r == &requests.back() ? c.lastBytes : 56u);
            expected += r[1];
        }
        // 895 bytes already take 16 pieces yet show nothing, so the progress starts at 896 bytes
        // rather than at a piece count.
        if (c.caption.empty()) {
            EXPECT_TRUE(rig.progress.captions.empty());
        } else {
            EXPECT_EQ(rig.progress.captions, std::vector<std::string>{c.caption});
            // Steps are length / 56 + 1 in whole numbers: 896 gives 17, 0x1000 gives 74 and
            // 0x10000 gives 1171. The stepped count equals the piece count, (length + 55) / 56.
            EXPECT_EQ(rig.progress.steps, c.steps);
            // One step per piece.
            EXPECT_EQ(rig.progress.stepped, static_cast<int>((c.length + 55) / 56));
            EXPECT_EQ(rig.progress.closed, 1);
        }
        // What went out reached the emulator at the same addresses.
        uint32_t end = c.start + static_cast<uint32_t>(expected - c.start);
        for (uint32_t a = c.start; a < end; ++a) {
            if (c.kind == WriteX) {
                ASSERT_EQ(rig.model.Xdata(static_cast<uint16_t>(a)), static_cast<uint8_t>(a * 7)) << a;
            } else if (c.kind == WriteC) {
                ASSERT_EQ(rig.model.Code(static_cast<uint16_t>(a)), static_cast<uint8_t>(a * 13)) << a;
            } else if (c.kind == ReadX) {
                // The model's XDATA reads back as 0 here, so the a * 7 pattern being replaced
                // shows the bytes came from the emulator.
                ASSERT_EQ(rig.uusb.XdataMirror()[a], 0) << a;
            } else {
                ASSERT_EQ(rig.uusb.CodeMirror()[a], rig.model.Code(static_cast<uint16_t>(a))) << a;
            }
        }
        EXPECT_TRUE(rig.model.Faults().empty());
    }
}

TEST(RqCommands, WritesSfrAccessAndTheMapWaitWhileTheCpuRuns) {
    PipeRig rig;
    rig.Open();
    // While the CPU is marked running, both writes, the SFR read and write and the map send are
    // all refused without a single request.
    rig.uusb.SetEmulatorRunning(true);
    EXPECT_FALSE(rig.uusb.EmulatorWriteXdata(0, 100));
    EXPECT_FALSE(rig.uusb.EmulatorWriteCode(0, 100));
    EXPECT_FALSE(rig.uusb.WriteSfrToEmulator(0x90));
    EXPECT_FALSE(rig.uusb.ReadSfrFromEmulator(0x90));
    rig.uusb.SendBreakMap();
    EXPECT_TRUE(rig.Requests().empty());
    // Reads still go.
    EXPECT_TRUE(rig.uusb.EmulatorReadXdata(0, 100));
    // 100 bytes go as two pieces of 56 and 44 bytes, hence two requests.
    EXPECT_EQ(rig.Requests().size(), 2u);
}

TEST(RqCommands, EachGroupsSnapshotReadsTheStoppedCpu) {
    for (const GroupCase& g : kGroups) {
        SCOPED_TRACE(g.name);
        PipeRig rig(WithPod(g.pod), g.row);
        StopAtTheNop(rig);
        // Fields outside a group's snapshot keep the zero that StopAtTheNop put there, so each
        // ternary names the groups that report that register.
        const rq::TRegisterSnapshot& s = rig.uusb.Snapshot();
        bool lpc = Has(g.group, {PodGroup::LpcSmall, PodGroup::LpcFlash});
        EXPECT_EQ(s.acc, 0x3D);
        EXPECT_EQ(s.psw, 0x21);  // F0 and the parity of ACC
        EXPECT_EQ(s.dpl, 0x34);
        EXPECT_EQ(s.dph, 0x12);
        // The LPC PODs report the stop one byte late.
        EXPECT_EQ(s.pc, lpc ? kNop + 1 : kNop);
        EXPECT_EQ(s.r[0], 0x11);
        EXPECT_EQ(s.b, g.group == PodGroup::Trainer ? 0 : 0x5B);
        EXPECT_EQ(s.ie, Has(g.group, {PodGroup::Standard, PodGroup::Hooks, PodGroup::BType}) ? 0x85 : 0);
        EXPECT_EQ(s.auxr1, Has(g.group, {PodGroup::Standard, PodGroup::BondOut}) ? 0x01 : 0);
        EXPECT_EQ(s.tcon, Has(g.group, {PodGroup::Standard, PodGroup::LpcFlash}) ? 0x05 : 0);
        EXPECT_EQ(s.t2con, g.group == PodGroup::Standard ? 0x02 : 0);
        EXPECT_EQ(s.sp, lpc ? 0x50 : 0);
        EXPECT_EQ(s.r[3], lpc ? 0x44 : 0);
        EXPECT_EQ(s.r[5], g.group == PodGroup::LpcFlash ? 0x66 : 0);
        EXPECT_EQ(s.pod[0], lpc ? 0x5C : 0);
        // The current bank from the emulator, the registers the monitor uses from the snapshot.
        const auto& data = rig.uusb.DataMirror();
        // R0 to R5 hold the program's values, and R6 and R7 stay 0 because the program never sets
        // them.
        EXPECT_EQ(Bytes(data.begin(), data.begin() + 8), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0}));
        EXPECT_TRUE(rig.model.Faults().empty());
    }
}

TEST(RqCommands, EachGroupsSnapshotReachesTheCpuAtTheNextStep) {
    for (const GroupCase& g : kGroups) {
        SCOPED_TRACE(g.name);
        PipeRig rig(WithPod(g.pod), g.row);
        StopAtTheNop(rig);
        rq::TRegisterSnapshot& s = rig.uusb.Snapshot();
        s.acc = 0x81;
        s.psw = 0x20;
        s.dpl = 0x78;
        s.dph = 0x56;
        s.r = {0x99, 0x98, 0x97, 0x96, 0x95, 0x94};
        s.b = 0x7E;
        s.sp = 0x60;
        s.ie = 0x00;
        s.auxr1 = 0x00;
        s.tcon = 0xFF;   // the monitor takes only its timer run bits
        s.t2con = 0xFF;
        s.pc = kNop;
        // The changed snapshot goes out first, and the break at the NOP is cleared so that the
        // step runs the NOP and leaves PC one past it.
        rig.uusb.WriteRegisterSnapshot();
        ASSERT_TRUE(rig.uusb.SetMapByte(kNop, 0));
        rig.uusb.EmulatorStep();
        sim::mcs51::Registers r = rig.model.TrueRegisters();
        EXPECT_EQ(r.pc, kNop + 1);
        EXPECT_EQ(r.acc, 0x81);
        EXPECT_EQ(r.dptr, 0x5678);
        EXPECT_EQ(rig.model.TrueIram(0), 0x99);
        bool lpc = Has(g.group, {PodGroup::LpcSmall, PodGroup::LpcFlash});
        // Which writes land differs by group: SP and R3 only for the LPC groups, B only for the
        // standard, hooks and B-type groups. The other groups keep the program's 0x50, 0x44 and
        // 0x5B.
        EXPECT_EQ(r.sp, lpc ? 0x60 : 0x50);
        EXPECT_EQ(r.b, Has(g.group, {PodGroup::Standard, PodGroup::Hooks, PodGroup::BType}) ? 0x7E : 0x5B);
        EXPECT_EQ(rig.model.TrueIram(3), g.group == PodGroup::LpcSmall || g.group == PodGroup::LpcFlash ? 0x96 : 0x44);
        // The standard POD's TCON and T2CON go out masked (the model faults any other bit).
        EXPECT_TRUE(rig.model.Faults().empty());
        if (g.group == PodGroup::Standard) {
            // Reading back shows what the standard POD kept of the 0xFF written: 0x55 of TCON and
            // 0x06 of T2CON.
            rig.uusb.ReadRegisterSnapshot();
            EXPECT_EQ(s.tcon, 0x55);
            EXPECT_EQ(s.t2con, 0x06);
        }
    }
}

TEST(RqCommands, SfrAccessByAddressServesTheSavedRegistersFromTheSnapshot) {
    struct Case {
        int row;
        std::vector<uint8_t> served;
        std::vector<uint8_t> notServed;
    } cases[] = {
        {3, {0x00, 0x82, 0x83, 0x88, 0xA2, 0xA8, 0xC8, 0xD0, 0xE0, 0xF0}, {0x01, 0x81, 0x90, 0x98}},
        {2, {0x00, 0x82, 0x83, 0xA8, 0xD0, 0xE0, 0xF0}, {0x88, 0xA2, 0xC8, 0x81}},
        {5, {0x00, 0x82, 0x83, 0xA8, 0xD0, 0xE0, 0xF0}, {0x88, 0xA2}},
        {1, {0x00, 0x82, 0x83, 0xA2, 0xD0, 0xE0}, {0xF0, 0xA8, 0x81}},
        // The trainer's snapshot has no AUXR1: it goes to the emulator.
        {56, {0x00, 0x82, 0x83, 0xD0, 0xE0}, {0xA2, 0xF0, 0x01}},
        {9, {0x00, 0x01, 0x02, 0x03, 0x81, 0x82, 0x83, 0xD0, 0xE0}, {0x04, 0x88, 0xF0}},
        {10, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x81, 0x82, 0x83, 0x88, 0xD0, 0xE0}, {0x06, 0xF0, 0xA8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        PipeRig rig(WithPod(sim::RqPodOfRow(c.row)), c.row);
        rig.Open();
        // Each snapshot-held address round-trips 0x6B through the snapshot, and the empty request
        // list checked after the loop shows that none of them reached the emulator.
        for (uint8_t a : c.served) {
            SCOPED_TRACE(Hex(a));
            EXPECT_TRUE(rq::ServedFromSnapshot(rig.uusb.Group(), a));
            rig.uusb.DataMirror()[a] = 0x6B;
            EXPECT_TRUE(rig.uusb.WriteSfrToEmulator(a));
            rig.uusb.DataMirror()[a] = 0;
            EXPECT_TRUE(rig.uusb.ReadSfrFromEmulator(a));
            EXPECT_EQ(rig.uusb.DataMirror()[a], 0x6B);
        }
        EXPECT_TRUE(rig.Requests().empty());
        for (uint8_t a : c.notServed) {
            SCOPED_TRACE(Hex(a));
            EXPECT_FALSE(rq::ServedFromSnapshot(rig.uusb.Group(), a));
            // The record is reset for each address, so the two requests counted are this write and
            // this read alone.
            rig.emulator.ResetRecord();
            rig.uusb.DataMirror()[a] = 0x6C;
            EXPECT_TRUE(rig.uusb.WriteSfrToEmulator(a));
            rig.uusb.DataMirror()[a] = 0;
            EXPECT_TRUE(rig.uusb.ReadSfrFromEmulator(a));
            auto requests = rig.Requests();
            ASSERT_EQ(requests.size(), 2u);
            EXPECT_EQ(requests[0][0], a < 0x80 ? rq::kRqWriteData : rq::kRqWriteSfr);
            EXPECT_EQ(requests[1][0], a < 0x80 ? rq::kRqReadData : rq::kRqReadSfr);
            EXPECT_EQ(rig.uusb.DataMirror()[a], 0x6C);
        }
    }
}

TEST(RqCommands, AfterALostLinkSfrReadsLeaveDataMirrorAsItWas) {
    PipeRig rig;
    rig.Open();
    rig.uusb.Snapshot().acc = 0x42;
    // The first exchange fails during the status poll, which leaves the link flagged as broken.
    rig.emulator.FailExchangeAt(1);
    rig.uusb.StatusPoll();
    ASSERT_TRUE(rig.link.EmulatorLinkError());
    auto before = rig.uusb.DataMirror();
    // Every read fails, even of ACC at 0xE0, which the snapshot holds, and the mirror keeps its
    // old bytes.
    for (uint8_t a : {0xE0, 0x00, 0x90, 0x30}) EXPECT_FALSE(rig.uusb.ReadSfrFromEmulator(a));
    EXPECT_EQ(rig.uusb.DataMirror(), before);
}

TEST(RqCommands, TheMonitorRecordAgainstTheEmulatorsParameterStore) {
    const Bytes monitor = Pattern(6144, 9);
    struct Case {
        const char* name;
        // Each damage breaks one field of the stored record. The two that change cell 4 or 5 shift
        // the sum in cell 8 by the same amount: 22 to 21 with minus 1, and 0x23 to 0x24 with plus
        // 1. That way only the changed field can cause the reload.
        void (*damage)(sim::RqModel&);
        bool reloaded;
    } cases[] = {
        {"valid", [](sim::RqModel&) {}, false},
        {"wrong sum", [](sim::RqModel& m) { m.SetParameter(8, static_cast<uint8_t>(m.Parameter(8) + 1)); }, true},
        {"wrong key", [](sim::RqModel& m) { m.SetParameter(19, 'X'); }, true},
        {"key too long", [](sim::RqModel& m) { m.SetParameter(16, 17); }, true},
        {"wrong marker", [](sim::RqModel& m) { m.SetParameter(1, 0x5B); }, true},
        {"other POD code", [](sim::RqModel& m) {
             m.SetParameter(4, 21);
             m.SetParameter(8, static_cast<uint8_t>(m.Parameter(8) - 1));
         }, true},
        {"other version", [](sim::RqModel& m) {
             m.SetParameter(5, 0x24);
             m.SetParameter(8, static_cast<uint8_t>(m.Parameter(8) + 1));
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeRig rig;
        rig.entries.entries["MST51"] = monitor;
        rig.model.ExpectMonitor(monitor);
        rig.model.MakeCurrent("Y3ST51", "MST51", 22, 0x23);
        c.damage(rig.model);
        rig.Open();
        rig.uusb.EnsureMonitorImage("MST51", 22, 0x23);
        // A valid record means no load at all; any damage means exactly one load of the entry and
        // one monitor transfer.
        EXPECT_EQ(rig.model.MonitorLoads(), c.reloaded ? 1u : 0u);
        EXPECT_EQ(rig.entries.loads.size(), c.reloaded ? 1u : 0u);
        EXPECT_TRUE(rig.model.MonitorMatches());
        // Afterwards the record is valid and names the monitor.
        EXPECT_TRUE(rig.uusb.MonitorRecordCurrent("MST51", 22, 0x23));
        EXPECT_TRUE(rig.model.Faults().empty());
        if (!c.reloaded) {
            // A valid record is only checked, so every request sent was a cell read.
            for (const Bytes& r : rig.Requests()) EXPECT_EQ(r[0], tslink::kEmuReadCell);
        }
    }
}

TEST(RqCommands, TheMonitorEntryIsCutAndAMissingOneLeavesTheRecordInvalid) {
    {
        PipeRig rig;
        Bytes monitor = Pattern(7000, 4);
        rig.entries.entries["MST51"] = monitor;
        // The 7000-byte entry is cut to its first 6144 bytes, which is 48 groups of 128.
        rig.model.ExpectMonitor(Bytes(monitor.begin(), monitor.begin() + 6144));
        rig.Open();
        rig.uusb.EnsureMonitorImage("MST51", 22, 0x23);
        EXPECT_TRUE(rig.model.MonitorMatches());
        EXPECT_EQ(rig.entries.loads, (std::vector<std::pair<std::string, bool>>{{"MST51", true}}));
        // 48 groups of 128 bytes, each three parts and a store.
        auto requests = rig.Requests();
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const Bytes& r) { return r[0] == 18; }), 48);
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const Bytes& r) { return r[0] == 17; }), 144);
    }
    {
        PipeRig rig;
        // Here the emulator holds version 0x22 and no MST51 entry exists, so nothing is loaded;
        // cells 0 to 3 end up 0 and the POD code 22 in cell 4 stays.
        rig.model.MakeCurrent("Y3ST51", "MST51", 22, 0x22);
        rig.Open();
        rig.uusb.EnsureMonitorImage("MST51", 22, 0x23);
        EXPECT_EQ(rig.model.MonitorLoads(), 0u);
        for (uint8_t p = 0; p < 4; ++p) EXPECT_EQ(rig.model.Parameter(p), 0);
        EXPECT_EQ(rig.model.Parameter(4), 22);
    }
}

TEST(RqCommands, TheBreakpointMapGoesOutAsRunsOfAtMost4096) {
    PipeRig rig;
    rig.Open();
    auto& map = rig.uusb.BreakMap();
    map[0x0100] = 4;
    map[0x0101] = 4;
    // 0x9000 to 0xB000 inclusive is 0x2001 bytes of value 2, which split into runs of 4096, 4096
    // and 1.
    std::fill(map.begin() + 0x9000, map.begin() + 0xB001, 2);
    rig.uusb.SendBreakMap();
    struct Run {
        uint32_t start, count;
        uint8_t value;
    };
    std::vector<Run> expected = {{0, 0x100, 0}, {0x100, 2, 4}, {0x102, 4096, 0}, {0x1102, 4096, 0},
                                 {0x2102, 4096, 0}};
    // The zero stretch from 0x3102 up to 0x9000 continues in 4096-byte runs with a shorter last
    // one, ending where the 2s start.
    for (uint32_t a = 0x3102; a < 0x9000; a += std::min<uint32_t>(4096, 0x9000 - a))
        expected.push_back({a, std::min<uint32_t>(4096, 0x9000 - a), 0});
    expected.push_back({0x9000, 4096, 2});
    expected.push_back({0xA000, 4096, 2});
    expected.push_back({0xB000, 1, 2});
    for (uint32_t a = 0xB001; a < 0x10000; a += std::min<uint32_t>(4096, 0x10000 - a))
        expected.push_back({a, std::min<uint32_t>(4096, 0x10000 - a), 0});
    auto requests = rig.Requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& r = requests[i];
        EXPECT_EQ(r[0], rq::kRqFillMapRange);
        EXPECT_EQ(tslink::GetLe16(&r[2]), expected[i].start);
        EXPECT_EQ(tslink::GetLe16(&r[4]), expected[i].count);
        // Byte 1 carries only the low byte of the count, so a 4096 run has 0 there.
        EXPECT_EQ(r[1], static_cast<uint8_t>(expected[i].count));
        EXPECT_EQ(r[6], expected[i].value);
    }
    for (uint32_t a = 0; a < 0x10000; ++a) ASSERT_EQ(rig.model.MapByte(static_cast<uint16_t>(a)), map[a]) << a;
    EXPECT_TRUE(rig.model.Faults().empty());
}

TEST(RqCommands, PrepareBreakMap) {
    struct Case {
        int row;
        rq::TRangePair range;
        uint32_t clearedFirst, clearedLast;  // bytes 0 (the others 2); 0, 0: none
        uint8_t others;
    } cases[] = {
        {1, {0x1000, 0x1FFF}, 0x1000, 0x1FFF, 2},
        {1, {0x2FFF, 0x2000}, 0x2000, 0x2FFF, 2},  // the ends are swapped
        {1, {0, 0}, 1, 0, 2},                      // nothing cleared
        {3, {0x1000, 0x1FFF}, 1, 0, 0},            // any other POD: all 0
    };
    // For row 1 the range is cleared to 0 and the rest set to 2, with the ends given in either
    // order. A {0, 0} range clears nothing rather than address 0, and any other row gets 0
    // everywhere.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        PipeRig rig(WithPod(sim::RqPodOfRow(c.row)), c.row);
        rq::RqProject p = rig.uusb.Project();
        p.breakRange = c.range;
        rig.uusb.SetProject(p);
        // Filling the map with 9 first shows that PrepareBreakMap rewrites every entry.
        std::fill(rig.uusb.BreakMap().begin(), rig.uusb.BreakMap().end(), 9);
        rig.uusb.PrepareBreakMap();
        for (uint32_t a = 0; a < 0x10000; ++a) {
            bool cleared = a >= c.clearedFirst && a <= c.clearedLast;
            ASSERT_EQ(rig.uusb.BreakMap()[a], cleared ? 0 : c.others) << a;
        }
    }
}

TEST(RqCommands, TheRunFlagFollowsTheCpuAndTheMonitor) {
    struct Case {
        bool running, ready;
        uint8_t written;
    } cases[] = {{false, true, 0x05}, {true, true, 0x01}, {false, false, 0x01}, {true, false, 0x01}};
    // Only a stopped CPU with a ready monitor gets 0x05 written; every other pair gets 0x01, and
    // clearing leaves 0x01 in all four cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.running) + std::to_string(c.ready));
        PipeRig rig;
        rig.model.SetCode(0, {0x80, 0xFE});  // SJMP $
        rig.Open();
        if (c.running) rig.uusb.EmulatorGo();
        rig.uusb.SetMonitorReady(c.ready);
        rig.uusb.SetRunFlag();
        EXPECT_EQ(rig.model.RunFlagWrites(), std::vector<uint8_t>{c.written});
        rig.uusb.ClearRunFlag();
        EXPECT_EQ(rig.model.RunFlagByte(), 0x01);
    }
}

TEST(RqCommands, PodOptionsAsControlWordBits) {
    struct Case {
        const char* name;
        int row;
        std::array<uint8_t, 7> options;
        rq::RqProject project;
        uint16_t initial;                    // every control word before
        std::array<uint16_t, 4> words;       // after
        std::array<uint8_t, 7> stored;       // the options afterwards
        std::vector<uint8_t> flagWrites;
        std::vector<std::string> waits;
    } cases[] = {
        {"standard, mode 6 takes setting A", 3, {1, 1, 0, 0, 0, 0, 0}, {-1, 0, 6, true, false, 0, {}}, 0,
         {0x0200, 0, 0, 0x0024}, {1, 1, 0, 0, 0, 0, 0}, {}, {}},
        {"hooks, mode 3 takes setting B", 2, {0, 0, 0, 0, 0, 0, 0}, {-1, 0, 3, true, false, 0, {}}, 0xFFFF,
         {0xFDFF, 0xFFFF, 0xFFFF, 0xFFDB}, {0, 0, 0, 0, 0, 0, 0}, {}, {}},
        {"B-type: run-flag bit 3, then the LPC tail", 5, {1, 0, 0, 0, 0, 0, 0}, {-1, 0, 3, true, false, 0, {}}, 0,
         {0, 0, 0, 0x0044}, {1, 0, 0, 0, 0, 0, 0}, {0x09}, {}},
        {"LPC-small: the tail and a pause", 9, {0, 1, 0, 0, 0, 0, 0}, {-1, 0, 3, false, true, 0, {}}, 0xFFFF,
         {0xFFFF, 0xFFFF, 0xFFFF, 0xFFBB}, {0, 1, 0, 0, 0, 0, 0}, {}, {"wait 100"}},
        {"LPC-flash", 10, {1, 1, 0, 0, 0, 0, 0}, {-1, 0, 3, true, false, 0, {}}, 0, {0, 0, 0, 0x0064},
         {1, 1, 0, 0, 0, 0, 0}, {}, {"wait 100"}},
        {"bond-out, every option set", 1, {1, 1, 2, 1, 1, 1, 0x2A}, {-1, 0, 3, false, true, 5, {}}, 0,
         {0x01C0, 0x6E40, 0, 0x0066}, {1, 1, 2, 1, 1, 1, 0x2A}, {}, {}},
        {"bond-out, invalid values stored back as 0", 1, {0, 0, 7, 5, 9, 3, 0}, {-1, 0, 3, false, true, 0, {}},
         0xFFFF, {0xFF3F, 0x801F, 0xFFFF, 0xFF9B}, {0, 0, 0, 0, 0, 0, 0}, {}, {}},
        {"bond-out, WDT 1 and IRST 2", 1, {0, 0, 1, 0, 2, 0, 0}, {-1, 0, 3, true, false, 0, {}}, 0,
         {0x0380, 0x4000, 0, 0x0005}, {0, 0, 1, 0, 2, 0, 0}, {}, {}},
        {"trainer, mode 1", 56, {0, 0, 0, 0, 0, 0, 0}, {-1, 1, 6, false, false, 0, {}}, 0, {0, 0x4000, 0, 0},
         {0, 0, 0, 0, 0, 0, 0}, {}, {}},
        {"trainer, mode 2", 56, {0, 0, 0, 0, 0, 0, 0}, {-1, 2, 6, false, false, 0, {}}, 0xFFFF,
         {0xFFFF, 0xBFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0, 0, 0, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeRig rig(WithPod(sim::RqPodOfRow(c.row)), c.row);
        rq::RqProject project = c.project;
        // podIndex is set one below the catalogue row.
        project.podIndex = c.row - 1;
        rig.uusb.SetProject(project);
        rig.Open();
        // Each control word starts from 0 or 0xFFFF, so a bit seen changed afterwards was set or
        // cleared by ApplyPodOptions, not left over.
        for (size_t i = 0; i < 4; ++i) rig.uusb.ControlWord(i) = c.initial;
        rig.uusb.WriteControlWords();
        // The log is cleared after the setup writes so that only waits from ApplyPodOptions are
        // counted; the LPC groups log one wait of 100.
        rig.log.lines.clear();
        uint8_t options[7];
        std::copy(c.options.begin(), c.options.end(), options);
        // Options go in as a plain array so that entries stored back can be read afterwards: 7, 5,
        // 9 and 3 on the bond-out POD all return as 0.
        rig.uusb.ApplyPodOptions(options);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rig.model.ControlWord(i), c.words[i]) << "control word " << i;
        EXPECT_EQ(std::vector<uint8_t>(options, options + 7), std::vector<uint8_t>(c.stored.begin(), c.stored.end()));
        EXPECT_EQ(rig.model.RunFlagWrites(), c.flagWrites);
        std::vector<std::string> waits;
        for (const auto& line : rig.log.lines)
            if (line.rfind("wait", 0) == 0) waits.push_back(line);
        EXPECT_EQ(waits, c.waits);
    }
}

TEST(RqCommands, AddressText) {
    struct Case {
        uint16_t address;
        const char* text;
    } cases[] = {{0x1234, "1234H"}, {0x0000, "0000H"}, {0x9FFF, "9FFFH"}, {0xA000, "0A000H"}, {0xFFFF, "0FFFFH"},
                 {0x00AB, "00ABH"}};
    // Four hex digits and H, with a leading 0 when the first digit is a letter: 0xA000 gives
    // 0A000H, but 0x9FFF gives 9FFFH.
    for (const Case& c : cases) EXPECT_EQ(rq::AddressText(c.address), c.text);
}

TEST(RqCommands, IsPodRowTakesRowFourAsThree) {
    // Every true case fits a first argument one below the row, like podIndex above. Index 3 (row
    // 4) also matches row 3, but index 2 does not match row 4.
    EXPECT_TRUE(rq::IsPodRow(2, 3));
    EXPECT_TRUE(rq::IsPodRow(3, 3));
    EXPECT_TRUE(rq::IsPodRow(3, 4));
    EXPECT_FALSE(rq::IsPodRow(2, 4));
    EXPECT_FALSE(rq::IsPodRow(4, 3));
    EXPECT_TRUE(rq::IsPodRow(55, 56));
}

TEST(RqCommands, ControlWordsClockChipRunFlagsAndTheChipsConfigurationReachTheEmulator) {
    PipeRig rig;
    rig.Open();
    const uint16_t words[4] = {0x1234, 0x8765, 0x0F0F, 0xA5A5};
    for (size_t i = 0; i < 4; ++i) rig.uusb.ControlWord(i) = words[i];
    rig.uusb.WriteControlWords();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.model.ControlWord(i), words[i]);
        // The host words are zeroed so that the read below must fetch them from the model.
        rig.uusb.ControlWord(i) = 0;
    }
    rig.uusb.ReadControlWords();
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rig.uusb.ControlWord(i), words[i]);
    // A stopped model reports kStatusStopped alone in status word 1.
    EXPECT_EQ(rig.uusb.StatusWord1(), rq::kStatusStopped);
    // The status words alone leave the control words as they are.
    rig.uusb.ControlWord(2) = 7;
    rig.uusb.ReadStatusWords();
    EXPECT_EQ(rig.uusb.ControlWord(2), 7);

    rig.uusb.ForceBreak();
    // ForceBreak adds kControlBreak on top of the word written before.
    EXPECT_EQ(rig.model.ControlWord(1), 0x8765 | rq::kControlBreak);

    rq::ClockChipImage image = rq::ClockChipSourceImage(rq::kClockSourceRow14);
    rig.uusb.ClockChipCommand(2, image);
    ASSERT_EQ(rig.model.ClockWrites().size(), 1u);
    EXPECT_EQ(rig.model.ClockWrites()[0].first, 2);
    EXPECT_EQ(rig.model.ClockWrites()[0].second, Bytes(image.begin(), image.end()));

    rig.uusb.OscillatorRange(3, 10);
    EXPECT_EQ(rig.model.OscillatorRange(), (std::pair<uint8_t, uint8_t>{3, 10}));
    rig.uusb.WriteChipConfigurationByte(1, 0x7E);
    rig.uusb.ReloadChipConfiguration();
    EXPECT_EQ(rig.model.ChipConfiguration()[1], 0x7E);
    EXPECT_EQ(rig.model.ConfigurationReloads(), 1u);

    rig.uusb.RunFlagCommand(2, 0x33);
    rig.uusb.RunFlagCommand(5, 0);
    // Command 2 sets the host's run-flag byte to 0x33, and command 5 with 0 leaves it there.
    EXPECT_EQ(rig.uusb.RunFlagByte(), 0x33);

    EXPECT_EQ(rig.uusb.SelectSecondFpga(10, 3), tslink::kEmulatorAck);
    rig.uusb.StatusPoll();
    // A status poll after selecting the second FPGA ends with a poll event in the model's JTAG
    // record.
    EXPECT_EQ(rig.model.JtagEvents().back().kind, sim::RqJtagEvent::Kind::Poll);
    EXPECT_TRUE(rig.model.Faults().empty());
}

TEST(RqCommands, BlocksOutsideTheirSpaceOrPacketAreRefused) {
    PipeRig rig;
    rig.Open();
    // Each block is refused before any request goes out. 0xFFF0 + 17 is 0x10001, one past the code
    // space. 57 exceeds the 56 bytes a write piece carries, and 65 the 64 a read carries. 0xF0 +
    // 17 passes 0xFF, and a zero-length SFR block is refused too.
    EXPECT_FALSE(rig.uusb.WriteCodeBlock(0xFFF0, 17));   // past 0xFFFF
    EXPECT_FALSE(rig.uusb.WriteXdataBlock(0, 57));       // more than a packet carries
    EXPECT_FALSE(rig.uusb.ReadXdataBlock(0, 65));
    EXPECT_FALSE(rig.uusb.ReadDataBlock(0xF0, 17));      // past 0xFF
    EXPECT_FALSE(rig.uusb.WriteSfrBlock(0x80, 0));
    EXPECT_TRUE(rig.Requests().empty());
    // Blocks ending exactly at their space's top are sent: 0xFFC0 + 64 reaches 0x10000 and 0xC8 +
    // 56 reaches 0x100.
    EXPECT_TRUE(rig.uusb.ReadXdataBlock(0xFFC0, 64));
    EXPECT_TRUE(rig.uusb.WriteDataBlock(0xC8, 56));
    EXPECT_EQ(rig.Requests().size(), 2u);
    EXPECT_TRUE(rig.model.Faults().empty());
}
