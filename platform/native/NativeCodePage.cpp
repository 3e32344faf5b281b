// Code-page conversion through iconv.
#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {
// Knows only code pages 936, 1252 and 65001. Any other number gives nullptr, and Convert then
// hands the text back unchanged.
const char* IconvName(uint32_t cp) {
    switch (cp) {
        case 936: return "GBK";
        case 1252: return "CP1252";
        case 65001: return "UTF-8";
        default: return nullptr;
    }
}

// Text with no byte at or above 0x80 is returned as is, and so is any text when a name is missing
// or iconv cannot open the pair. Otherwise iconv works on a copy of the input and writes into a
// 256-byte buffer. Each filled part is appended to out.
std::string Convert(const std::string& text, const char* from, const char* to) {
    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii || !from || !to) return text;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    std::vector<char> in(text.begin(), text.end());
    char* inp = in.data();
    size_t inLeft = in.size();
    char buf[256];
    while (inLeft > 0) {
        char* outp = buf;
        size_t outLeft = sizeof buf;
        size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        out.append(buf, static_cast<size_t>(outp - buf));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the 256-byte buffer filled up. What it held was already appended,
            // so the loop goes on with the rest of the input.
            if (errno == E2BIG) continue;
            // Unconvertible or malformed: substitute and skip one input byte (or the whole
            // UTF-8 sequence when converting from UTF-8).
            out.push_back('?');
            size_t skip = 1;
            if (std::string(from) == "UTF-8") {
                unsigned char c = static_cast<unsigned char>(*inp);
                // The skip is the lead byte's sequence length. For example, 0xE4 gives 3 and 0xC3
                // gives 2, while a stray continuation byte such as 0x9F gives 1. Clamping the skip
                // to inLeft keeps inLeft from wrapping below zero on a cut-off sequence.
                skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                if (skip > inLeft) skip = inLeft;
            }
            inp += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}
}  // namespace

std::string Utf8ToAnsi(const std::string& utf8, uint32_t codePage) {
    return Convert(utf8, "UTF-8", IconvName(codePage));
}

std::string AnsiToUtf8(const std::string& ansi, uint32_t codePage) {
    return Convert(ansi, IconvName(codePage), "UTF-8");
}

}  // namespace platform
