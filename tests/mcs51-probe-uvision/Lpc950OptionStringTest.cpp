// TS_LPC950's project option string through DllUv3Cap: values that are no number or do not fit
// are named in a box and keep their defaults; a project string longer than the host's buffer is
// kept (tests/common/SetupOptionStrings.h).
#include <memory>

#include "tests/common/SetupOptionStrings.h"
#include "tests/mcs51-probe-uvision/Lpc950Rig.h"

namespace {

TEST(Lpc950OptionString, IgnoredAndOverLongStringsAreSaidAndNeverStoredCut) {
    hosttest::CheckSetupOptionStrings([] { return std::make_unique<lpc950test::Lpc950Rig>(); }, "C:\\Keil\\C51\\BIN");
}

}  // namespace
