// asm166 SOURCE -o OUT.hex [-s OUT.sym]: assembles a test program for the simulated XC166 board.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/asm166/Asm166.h"

namespace {

// Writes in binary mode so the text's line endings reach the file unchanged; false when the file
// cannot be opened or written.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushing before the check surfaces a buffered write error here instead of losing it in the
    // stream's destructor.
    return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    std::string source, hexPath, symPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "-o" || a == "-s") && i + 1 < argc) {
            (a == "-o" ? hexPath : symPath) = argv[++i];
        } else if (source.empty() && !a.empty() && a[0] != '-') {
            source = a;
        } else {
            // A second source, an unknown option, an empty argument or a trailing -o/-s without a
            // path clears source, so the check below prints the usage.
            source.clear();
            break;
        }
    }
    if (source.empty() || hexPath.empty()) {
        std::cerr << "usage: asm166 SOURCE -o OUT.hex [-s OUT.sym]\n";
        // Exit code 2 is for a bad command line; every later failure returns 1.
        return 2;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << source << ": cannot be read\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    asm166::Program program;
    std::string error;
    if (!asm166::Assemble(text.str(), program, error)) {
        std::cerr << source << ": " << error << '\n';
        return 1;
    }
    // The hex file is written first, so a failing symbol file still leaves it in place.
    if (!WriteFile(hexPath, asm166::IntelHex(program)) ||
        (!symPath.empty() && !WriteFile(symPath, asm166::SymbolList(program)))) {
        std::cerr << "asm166: cannot write the output\n";
        return 1;
    }
    return 0;
}
