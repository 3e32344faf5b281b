// TS_ARM's project option string through DllUv3Cap: values that are no number or do not fit are
// named in a box and keep their defaults; a project string longer than the host's buffer is kept
// (tests/common/SetupOptionStrings.h).
#include <memory>

#include "tests/arm7-uvision/DriverRig.h"
#include "tests/common/SetupOptionStrings.h"

namespace {

TEST(Arm7OptionString, IgnoredAndOverLongStringsAreSaidAndNeverStoredCut) {
    hosttest::CheckSetupOptionStrings([] { return std::make_unique<arm7test::DriverRig>(); }, "C:\\Keil\\ARM\\BIN");
}

}  // namespace
