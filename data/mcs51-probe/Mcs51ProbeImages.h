// The probe firmware images of the 8051 drivers, embedded at build time (see README.md beside).
#pragma once

namespace data {
// The XC800 driver's probe firmware (6228 bytes).
extern const unsigned char xc800_probe_firmware[];
extern const unsigned xc800_probe_firmware_size;
// The LPC950 driver's probe firmware (7905 bytes), loaded through the EZ-USB link.
extern const unsigned char lpc950_probe_firmware[];
extern const unsigned lpc950_probe_firmware_size;
}  // namespace data
