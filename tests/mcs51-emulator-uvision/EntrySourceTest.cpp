// The container reader as the entry source of the monitor image: the entry is loaded into the
// reader's buffer, which is the commands' staging buffer, and a missing entry shows the notice.

#include <gtest/gtest.h>

#include "tests/mcs51-emulator-uvision/RqFixture.h"
#include "tests/mcs51-emulator-uvision/RqRig.h"

using namespace rqtest;

namespace {

class RecordedNotice : public rq::FmdEntryNotice {
public:
    void MissingEntry(const std::string& name) override { missing.push_back(name); }
    std::vector<std::string> missing;
};

class RqEntrySource : public rq::testing::DataFolderTest {};

}  // namespace

TEST_F(RqEntrySource, TheMonitorComesFromTheContainerThroughTheReadersBuffer) {
    const Bytes monitor = Pattern(6144, 11);
    Put(rq::kFmdFileName, rq::testing::FmdFile({{"MST51", 1, rq::testing::StoredFmdData(monitor, 1)}}));
    rq::FMDU fmdu(files, kFolder);
    RecordedNotice notice;
    rq::FmduEntrySource source(fmdu, notice);
    PipeRig rig;
    rq::UUSB uusb(rig.link, source, rig.messages, rig.progress, rig.clock);
    EXPECT_EQ(uusb.Staging(), fmdu.EntryBuffer());
    rig.model.ExpectMonitor(monitor);
    rig.Open();
    uusb.EnsureMonitorImage("MST51", 22, 0x23);
    EXPECT_TRUE(rig.model.MonitorMatches());
    EXPECT_TRUE(notice.missing.empty());
    // Another key is not in the container: the notice, and the record stays invalid.
    uusb.EnsureMonitorImage("MHK51", 21, 0x22);
    EXPECT_EQ(notice.missing, std::vector<std::string>{"MHK51"});
    EXPECT_EQ(rig.model.MonitorLoads(), 1u);
    EXPECT_FALSE(uusb.MonitorRecordCurrent("MHK51", 21, 0x22));
    // The Cypress open loads its firmware without the notice.
    EXPECT_EQ(source.LoadEntry("MTR51", false), 0);
    EXPECT_EQ(notice.missing.size(), 1u);
}
