// The XC166 images delivered with the driver, embedded at build time (see README.md beside).
#pragma once

namespace data {
// Probe firmware (7153 bytes) and probe logic image (7080 bytes) of the XC166 path.
extern const unsigned char xc166_firmware[];
extern const unsigned xc166_firmware_size;
extern const unsigned char xc166_logic[];
extern const unsigned xc166_logic_size;
// The flash loader: 284 bytes placed at 0xE00000, 14 bytes placed at 0xE003B0.
extern const unsigned char xc166_loader[];
extern const unsigned xc166_loader_size;
extern const unsigned char xc166_loader_block[];
extern const unsigned xc166_loader_block_size;
}  // namespace data
