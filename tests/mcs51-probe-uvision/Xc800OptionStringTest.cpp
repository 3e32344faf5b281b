// TS_XC800's project option string through DllUv3Cap: values that are no number or do not fit
// are named in a box and keep their defaults; a project string longer than the host's buffer is
// kept (tests/common/SetupOptionStrings.h).
#include <memory>

#include "tests/common/SetupOptionStrings.h"
#include "tests/mcs51-probe-uvision/Xc800Rig.h"

namespace {

TEST(Xc800OptionString, IgnoredAndOverLongStringsAreSaidAndNeverStoredCut) {
    hosttest::CheckSetupOptionStrings([] { return std::make_unique<xc800test::Xc800Rig>(); }, "C:\\Keil\\C51\\BIN");
}

}  // namespace
