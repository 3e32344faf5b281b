// The probe link over the real Win32 CyUSB and EZ-USB seams on a machine without a probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/probe/USBCypress.h"
#include "link/probe/USBEzusb.h"
#include "link/probe/USBU2.h"
#include "platform/Clock.h"

// Runs on a machine with no probe attached; the fake clock records every pause, so the test can
// check that none happen.
TEST(Win32Link, NoProbeIsFoundAndTheConnectFails) {
    platform::FakeClock clock;
    std::vector<std::string> boxes;
    // The lambda collects each text the link would show as a message box, so the test can check
    // that none appear.
    tslink::USBCypress usb(platform::Win32CyUsbPort(), clock, [&](const std::string& t) { boxes.push_back(t); });
    EXPECT_EQ(usb.UsbFindDevice(), 5);

    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    tslink::USBU2 u2(usb, clock, settings);
    // With no device found, the connect gives IDCODE 0, latches the link error and leaves the
    // settings' targetIdcode at 0, without pausing or showing a message.
    EXPECT_EQ(u2.ConnectAndReadIdcode(), 0);
    EXPECT_TRUE(u2.ProbeLinkError());
    EXPECT_EQ(settings.targetIdcode, 0);
    EXPECT_TRUE(clock.Waits().empty());
    EXPECT_TRUE(boxes.empty());

    uint8_t buffer[4] = {};
    uint32_t length = 4;
    // A transfer after the failed find leaves the length at 4 and keeps the find's status of 5.
    usb.CyUsbTransfer(tslink::kUsbWrite, buffer, length);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(usb.Status(), 5);
}

TEST(Win32Link, PortReportsNoInterfaceAndAnErrorText) {
    platform::CyUsbPort& port = platform::Win32CyUsbPort();
    std::string path = "unchanged";
    // Any result but Found passes, and the path argument must stay untouched on that failure.
    EXPECT_NE(port.FindFirstInterface(tslink::kCyUsbInterfaceClass, path), platform::FindResult::Found);
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(port.Open("\\\\.\\NoSuchTesselProbe"), platform::kInvalidDeviceHandle);
    // Even a failed open leaves a non-empty error text behind.
    EXPECT_FALSE(port.LastErrorText().empty());
}

TEST(Win32Link, NoEzusbDeviceOpensAndTheConnectFailsCleanly) {
    platform::EzusbPort& port = platform::Win32EzusbPort();
    EXPECT_EQ(port.Open("\\\\.\\Ezusb-0"), platform::kInvalidDeviceHandle);

    platform::FakeClock clock;
    tslink::USBEzusb usb(port, clock);
    usb.UsbInit();
    EXPECT_EQ(usb.UsbFindDevice(), 5);
    const uint8_t image[16] = {0x02, 0x00, 0x10};
    EXPECT_EQ(usb.DownloadProbeFirmwareEzusb(image, sizeof image), 5);
    uint8_t request[1] = {0};
    uint8_t reply[256];
    uint32_t replyLength = sizeof reply;
    // A failed transaction sets the reply length to 0, so no reply bytes count as received.
    EXPECT_EQ(usb.EzusbTransact(request, 1, reply, replyLength), 5);
    EXPECT_EQ(replyLength, 0u);

    tslink::ProbeConnectSettings settings{2, 0, 0, 0, 0};
    tslink::USBU2 u2(usb, clock, settings);
    // Over EZ-USB the connect fails the same way, and the failing USB status stays readable
    // afterwards.
    EXPECT_EQ(u2.ConnectAndReadIdcode(), 0);
    EXPECT_TRUE(u2.ProbeLinkError());
    EXPECT_EQ(u2.LastFailedUsbStatus(), 5);
    EXPECT_TRUE(clock.Waits().empty());
}
