// The Y6 emulator's images, embedded at build time (see README.md beside).
#pragma once

namespace data {
// The monitor program (6144 bytes) and its six-character name.
extern const unsigned char y6_monitor[];
extern const unsigned y6_monitor_size;
extern const unsigned char y6_monitor_name[];
extern const unsigned y6_monitor_name_size;
// The logic configurations of the A variant (145884 bytes) and of the other devices (67865 bytes).
extern const unsigned char y6_logic_a[];
extern const unsigned y6_logic_a_size;
extern const unsigned char y6_logic_b[];
extern const unsigned y6_logic_b_size;
// The POD catalogue text (PodCatalogue.txt).
extern const unsigned char y6_pod_catalogue[];
extern const unsigned y6_pod_catalogue_size;
}  // namespace data
