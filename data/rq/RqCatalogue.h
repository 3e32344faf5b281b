// The RQ emulator's POD catalogue text (pod-catalogue.txt), embedded at build time (see README.md
// beside).
#pragma once

namespace data {
extern const unsigned char rq_pod_catalogue[];
extern const unsigned rq_pod_catalogue_size;
}  // namespace data
