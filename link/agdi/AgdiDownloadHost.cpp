/*
 * Lets the flash download reach the uVision host through one AgdiDriver: each call forwards to the
 * driver. Host text is converted to UTF-8 under the code page the driver's messages use. The
 * download records come back as plain spans of start, data and count.
 */
#include "link/agdi/AgdiDownloadHost.h"

#include "platform/CodePage.h"
#include "ui/Dialogs.h"

namespace tslink {

std::string AgdiDownloadHost::MessageText(uint16_t number) { return driver_.Messages().MessageText(number); }

std::string AgdiDownloadHost::FromHostText(const std::string& ansi) {
    return platform::AnsiToUtf8(ansi, driver_.Messages().CodePageInForce());
}

void AgdiDownloadHost::ErrorBox(const std::string& text) { ui::ErrorBox(driver_.Ui(), text); }

void AgdiDownloadHost::OutputLine(const std::string& text) { driver_.OutputLine(text); }

void AgdiDownloadHost::ProgressStart(const std::string& text) { driver_.ProgressStart(text); }

void AgdiDownloadHost::ProgressSet(uint32_t percent) { driver_.ProgressSet(percent); }

void AgdiDownloadHost::ProgressEnd() { driver_.ProgressEnd(); }

DownloadSpans AgdiDownloadHost::DownloadRecords(uint32_t& total) {
    DownloadSpans spans;
    const std::vector<TUvDownloadRecord> records = driver_.DownloadRecords();
    // With no records the total is 0. Otherwise only the first record's total is used, whatever
    // the later ones carry.
    total = records.empty() ? 0 : records.front().total;
    for (const TUvDownloadRecord& r : records) spans.push_back({r.start, r.data, r.count});
    return spans;
}

}  // namespace tslink
