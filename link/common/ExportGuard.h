// The boundary of an exported function: no exception crosses into the host; a call that throws
// answers the neutral value.
#pragma once

namespace tslink {

template <class R, class Call>
R GuardExport(R neutral, Call call) {
    try {
        return call();
    } catch (...) {
        return neutral;
    }
}

template <class Call>
void GuardExportVoid(Call call) {
    try {
        call();
    } catch (...) {}
}

}  // namespace tslink
