// The ELF reader: reads a .FLX flash algorithm into the 8352-byte image and picks out its device
// description and entry points.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "arm7/ELFDEF.h"
#include "platform/Files.h"

namespace arm7 {

struct TElfImage {
    std::array<uint8_t, kElfHeaderSize> header{};
    std::vector<TElfSectionHeader> sections;
    std::array<TElfSymbolSlot, kElfSymbolCount> symbols{};
    uint32_t dataEnd = 0;
    std::vector<uint8_t> image;  // kElfImageSize bytes
};

class Elf {
public:
    explicit Elf(platform::Files& files);

    // The folder the algorithm files are read from (a Windows path, no trailing backslash).
    void SetAlgorithmDirectory(const std::string& folder) { directory_ = folder; }
    const std::string& AlgorithmDirectory() const { return directory_; }
    // directory + "\" + name, cut to 255 characters: the file LoadElfFile reads.
    std::string AlgorithmPath(const std::string& name) const;

    // Reads the named file of the algorithm directory. Result: an ElfResult code.
    uint8_t LoadElfFile(const std::string& name);
    // The same for the contents of a file already in memory.
    uint8_t LoadElfBytes(const uint8_t* data, size_t size);

    const TElfImage& Image() const { return image_; }
    TElfImage& MutableImage() { return image_; }
    const TFlashAlgorithm& Algorithm() const { return algorithm_; }
    TFlashAlgorithm& MutableAlgorithm() { return algorithm_; }

private:
    uint8_t ReadElfSymbols(const uint8_t* data, size_t size);
    uint8_t LoadElfSections(const uint8_t* data, size_t size);

    platform::Files& files_;
    std::string directory_;
    TElfImage image_;
    TFlashAlgorithm algorithm_;
};

}  // namespace arm7
