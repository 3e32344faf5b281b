// Makes the damaged variants of a flash algorithm file that the reader must refuse:
//   FlxVariant machine IN OUT N   the ELF machine field set to N
//   FlxVariant truncate IN OUT N  the first N bytes only
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: FlxVariant machine|truncate IN OUT N\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in.good()) return 1;
    const unsigned long n = std::strtoul(argv[4], nullptr, 0);
    if (std::strcmp(argv[1], "machine") == 0 && bytes.size() >= 20) {
        bytes[18] = static_cast<unsigned char>(n);
        bytes[19] = static_cast<unsigned char>(n >> 8);
    } else if (std::strcmp(argv[1], "truncate") == 0 && n <= bytes.size()) {
        bytes.resize(n);
    } else {
        std::fprintf(stderr, "FlxVariant: cannot make %s of %s\n", argv[1], argv[2]);
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good() ? 0 : 1;
}
