#include "link/agdi/GoUntil.h"

namespace tslink {

GoUntilPolicy::GoUntilPolicy(RunControl& run, BreakpointHost& host, uint32_t keyMask)
    : run_(run), host_(host), keyMask_(keyMask) {}

void GoUntilPolicy::Reset() { nesting_ = 0; }

void GoUntilPolicy::CountBreakpoints(bool insert, std::optional<uint32_t> key) {
    std::vector<UvBreakpoint> list = host_.Breakpoints();
    census_ = {};
    for (const auto& bp : list)
        if (bp.Enabled() && bp.Kind() < census_.size()) ++census_[bp.Kind()];
    if (insert) {
        if (nesting_ != 0) return;
        ++nesting_;
    } else {
        if (nesting_ == 0) return;
        --nesting_;
    }
    if (AccessBreakpoints()) return;
    // The go-until address is given first, so that it heads the armed list: it is armed whatever
    // the host's breakpoints take, and they take the units left, in the host's order. A host
    // breakpoint at that address is the same unit.
    if (key) run_.ChangeGoUntilAddress(insert, *key);
    for (const auto& bp : list) {
        if (!bp.Enabled() || bp.Kind() != kBpExecution) continue;
        if (key && Same(bp.address, *key)) continue;
        run_.ChangeBreakpoint(insert, bp.address);
    }
}

bool GoUntilPolicy::BreakpointAt(uint32_t address) {
    for (const auto& bp : host_.Breakpoints())
        if (bp.Enabled() && bp.Kind() == kBpExecution && Same(bp.address, address)) return true;
    return false;
}

GoUntilPolicy::Hit GoUntilPolicy::BreakpointHit(uint32_t address) {
    std::vector<UvBreakpoint> list = host_.Breakpoints();
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& bp = list[i];
        if (!bp.Enabled() || bp.Kind() != kBpExecution || !Same(bp.address, address)) continue;
        // A count of 1 (or a host count below 1, which could never reach 1) takes effect.
        if (bp.count <= 1) {
            if (!bp.command.empty()) {
                host_.HostCommand(bp.command);
                return Hit::kGoesOn;
            }
            return Hit::kTakesEffect;
        }
        host_.SetBreakpointCount(i, bp.count - 1);
        return Hit::kGoesOn;
    }
    return Hit::kNone;
}

GoUntilPolicy::StepOff GoUntilPolicy::StepOffResumeAddress(std::optional<uint32_t> target, bool arm) {
    // The core stands on a breakpoint or on the go-until address itself: on a chip whose
    // breakpoints match where a run resumes, the go would end before it executed anything.
    const uint32_t resume = run_.CurrentPc();
    if (!BreakpointAt(resume) && !(target && Same(resume, *target))) {
        if (arm) CountBreakpoints(true, target);
        return StepOff::kGo;
    }
    run_.StepOnce();
    if (run_.CheckLinkLost()) return StepOff::kLost;
    const uint32_t pc = run_.ReadStopAddress();
    if (arm) CountBreakpoints(true, target);
    if (target && Same(pc, *target)) return StepOff::kStop;
    if (!BreakpointAt(pc) || !run_.ArmedForGo(pc)) return StepOff::kGo;
    return BreakpointHit(pc) == Hit::kTakesEffect ? StepOff::kStop : StepOff::kAgain;
}

void GoUntilPolicy::GoUntil(std::optional<uint32_t> target) {
    if (run_.TakeStopBeforeGo()) return;
    // The first step off comes before the go's breakpoints are armed; later ones (after a pass
    // of a counted breakpoint) with them armed.
    bool steppedOff = false;
    if (!AccessBreakpoints()) {
        switch (StepOffResumeAddress(target, true)) {
            case StepOff::kLost: return;
            case StepOff::kStop: CountBreakpoints(false, target); return;
            case StepOff::kAgain: break;
            case StepOff::kGo: steppedOff = true; break;
        }
    }
    while (!run_.StopRequested()) {
        if ((target && BreakpointAt(*target)) || AccessBreakpoints()) {
            run_.StepOnce();
            run_.InvalidateCache();
            const uint32_t pc = run_.ReadStopAddress();
            if (run_.CheckLinkLost()) return;
            if (BreakpointHit(pc) == Hit::kTakesEffect) break;
            if (BreakpointAt(pc)) continue;
        } else if (!steppedOff) {
            const StepOff off = StepOffResumeAddress(target, false);
            if (off == StepOff::kLost) return;
            if (off == StepOff::kStop) break;
            if (off == StepOff::kAgain) continue;
        }
        steppedOff = false;
        if (AccessBreakpoints()) continue;
        // A stop that came during the step ended the host's run: no go starts after it.
        if (run_.StopRequested()) break;
        run_.GoOnce();
        // A go cut short by the link read no core state: its pc is not a stop.
        if (run_.CheckLinkLost()) return;
        if (BreakpointHit(run_.ReadStopAddress()) != Hit::kGoesOn) break;
    }
    CountBreakpoints(false, target);
}

}  // namespace tslink
