// The flash download's host seam on the uVision host layer: the driver's message table, error
// dialogs, the output window, the progress bar and the download records of host callback 15.
// Every uVision driver's flash download shows through it.
#pragma once
#include <string>

#include "link/agdi/AgdiDriver.h"
#include "link/probe/DownloadWindows.h"

namespace tslink {

class AgdiDownloadHost : public DownloadHost {
public:
    explicit AgdiDownloadHost(AgdiDriver& driver) : driver_(driver) {}

    std::string MessageText(uint16_t number) override;
    // Under the code page the messages are shown in.
    std::string FromHostText(const std::string& ansi) override;
    void ErrorBox(const std::string& text) override;
    void OutputLine(const std::string& text) override;
    void ProgressStart(const std::string& text) override;
    void ProgressSet(uint32_t percent) override;
    void ProgressEnd() override;
    // The records up to the end record; the total is the one the first record carries.
    DownloadSpans DownloadRecords(uint32_t& total) override;

private:
    AgdiDriver& driver_;
};

}  // namespace tslink
