// Windows implementations of the clock, the recursive lock and the ANSI code page.
#include <windows.h>

#include <vector>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Lock.h"

namespace platform {

namespace {
class WindowsClock : public Clock {
public:
    void SleepMs(uint32_t ms) override { ::Sleep(ms); }
    // GetTickCount counts milliseconds since the system started and wraps after about 49.7 days.
    uint32_t TickCount() override { return ::GetTickCount(); }
};

class WindowsCodePage : public CodePage {
public:
    // Returns the system's current ANSI code page.
    uint32_t GetACP() override { return ::GetACP(); }
};

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// One call sizes the result and a second fills it. Empty input or a failed conversion gives an
// empty string.
std::wstring ToWide(const std::string& text, UINT codePage) {
    int n = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

// Uses the same two calls, one to size and one to fill. A failure gives an empty string.
std::string FromWide(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return std::string();
    // UTF-8 takes no default character; every other code page puts '?' for what it lacks.
    const char* fallback = codePage == CP_UTF8 ? nullptr : "?";
    int n =
        ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, fallback, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, fallback, nullptr);
    return out;
}
}  // namespace

Clock& SystemClock() {
    static WindowsClock clock;
    return clock;
}

CodePage& SystemCodePage() {
    static WindowsCodePage cp;
    return cp;
}

// ASCII text passes through unchanged. Anything else goes through UTF-16. A code page the system
// cannot convert yields an empty string, not the input.
std::string Utf8ToAnsi(const std::string& utf8, uint32_t codePage) {
    if (IsAscii(utf8)) return utf8;
    return FromWide(ToWide(utf8, CP_UTF8), codePage);
}

// The reverse path also skips ASCII text. Otherwise it decodes from codePage and encodes to UTF-8
// through the same two helpers.
std::string AnsiToUtf8(const std::string& ansi, uint32_t codePage) {
    if (IsAscii(ansi)) return ansi;
    return FromWide(ToWide(ansi, codePage), CP_UTF8);
}

struct RecursiveLock::Impl {
    CRITICAL_SECTION cs;
};

// A critical section is recursive for the thread that owns it. It is set up here and deleted in
// the destructor, so it must not be held when the lock is destroyed.
RecursiveLock::RecursiveLock() : impl_(new Impl) { ::InitializeCriticalSection(&impl_->cs); }
RecursiveLock::~RecursiveLock() { ::DeleteCriticalSection(&impl_->cs); }
void RecursiveLock::lock() { ::EnterCriticalSection(&impl_->cs); }
void RecursiveLock::unlock() { ::LeaveCriticalSection(&impl_->cs); }
bool RecursiveLock::try_lock() { return ::TryEnterCriticalSection(&impl_->cs) != FALSE; }

}  // namespace platform
