// The ANSI code page and the conversion of our UTF-8 texts to it at the Windows/host boundary.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

class CodePage {
public:
    virtual ~CodePage() = default;
    virtual uint32_t GetACP() = 0;
};

// GetACP() on Windows; 1252 elsewhere unless the TS_ACP environment variable says otherwise.
CodePage& SystemCodePage();

class FixedCodePage : public CodePage {
public:
    explicit FixedCodePage(uint32_t cp) : cp_(cp) {}
    uint32_t GetACP() override { return cp_; }
    void Set(uint32_t cp) { cp_ = cp; }

private:
    uint32_t cp_;
};

// UTF-8 to the bytes of an ANSI code page (936: GBK, 1252: Windows Latin 1). Characters the
// code page lacks become '?'. ASCII passes unchanged.
std::string Utf8ToAnsi(const std::string& utf8, uint32_t codePage);
// The reverse, for text read back from the host or a Windows ANSI call.
std::string AnsiToUtf8(const std::string& ansi, uint32_t codePage);

}  // namespace platform
