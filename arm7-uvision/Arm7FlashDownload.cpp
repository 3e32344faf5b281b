#include "arm7-uvision/Arm7FlashDownload.h"

#include "arm7-uvision/Arm7Driver.h"
#include "platform/CodePage.h"
#include "ui/Dialogs.h"

namespace arm7 {

Arm7FlashDownload::Arm7FlashDownload(Arm7Driver& driver)
    : driver_(driver),
      elf_(driver.Files()),
      algo_(driver.Engine(), elf_),
      download_(algo_, driver.Engine(), *this, driver.Settings().settings) {}

void Arm7FlashDownload::Install() {
    driver_.Extensions().checkDownload = [this](void*) {
        uint32_t total = 0;
        return uint32_t(download_.CheckDownloadRanges(Spans(total)));
    };
    driver_.Extensions().runDownload = [this](void*) {
        uint32_t total = 0;
        DownloadSpans spans = Spans(total);
        return uint32_t(download_.DownloadToFlash(spans, total));
    };
}

DownloadSpans Arm7FlashDownload::Spans(uint32_t& total) {
    DownloadSpans spans;
    std::vector<tslink::TUvDownloadRecord> records = driver_.DownloadRecords();
    total = records.empty() ? 0 : records.front().total;
    for (const tslink::TUvDownloadRecord& r : records) spans.push_back({r.start, r.data, r.count});
    return spans;
}

std::string Arm7FlashDownload::MessageText(uint16_t number) { return driver_.Messages().MessageText(number); }

std::string Arm7FlashDownload::FromHostText(const std::string& ansi) {
    return platform::AnsiToUtf8(ansi, driver_.Messages().CodePageInForce());
}

void Arm7FlashDownload::ErrorBox(const std::string& text) { ui::ErrorBox(driver_.Ui(), text); }

void Arm7FlashDownload::OutputLine(const std::string& text) { driver_.OutputLine(text); }

void Arm7FlashDownload::ProgressStart(const std::string& text) { driver_.ProgressStart(text); }

void Arm7FlashDownload::ProgressSet(uint32_t percent) { driver_.ProgressSet(percent); }

void Arm7FlashDownload::ProgressEnd() { driver_.ProgressEnd(); }

}  // namespace arm7
