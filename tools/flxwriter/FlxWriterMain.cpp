// flxwriter DESCRIPTION OUT [LINE...]: writes the .FLX file a description gives; each LINE is one
// more description line after the file's.
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/flxwriter/FlxWriter.h"

int main(int argc, char** argv) {
    // Exit status 2 means wrong usage; 1 means the description cannot be read, is malformed, or
    // the output cannot be written.
    if (argc < 3) {
        std::cerr << "usage: flxwriter DESCRIPTION OUT [LINE...]\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "flxwriter: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::string description((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A newline is added to a file that lacks one, so the first extra LINE starts a line of its
    // own instead of running on from the file's last line.
    if (!description.empty() && description.back() != '\n') description += '\n';
    for (int i = 3; i < argc; ++i) description += std::string(argv[i]) + '\n';

    std::vector<uint8_t> file;
    std::string error;
    if (!flxwriter::BuildFlx(description, file, error)) {
        std::cerr << "flxwriter: " << argv[1] << ": " << error << '\n';
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Closing flushes the written bytes, so a failed write shows in the stream's state checked
    // just below.
    out.close();
    if (!out) {
        std::cerr << "flxwriter: cannot write " << argv[2] << '\n';
        return 1;
    }
    return 0;
}
