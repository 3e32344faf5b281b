// The results a caller must use: a run's and a stop's outcome and a mark's completeness. Compiled
// alone, once per case (CASE): each bare drop must not compile with unused results as errors, and
// each drop through SeenInState must.
#include "link/common/CachePageStore.h"
#include "link/common/TargetRun.h"

namespace {

struct Hooks : tslink::RunHooks {
    void StartCore(bool) override {}
    bool PollHalted() override { return true; }
    void HaltCore() override {}
    void ReadBack(bool) override {}
    void FinishRun() override {}
    bool LinkError() override { return false; }
    bool CheckLinkLost() override { return false; }
    bool LinkLost() override { return false; }
};

}  // namespace

void Case(tslink::TargetRun& run, Hooks& hooks, tslink::CachePageStore16& store) {
#if CASE == 1
    run.Run(hooks, false);
#elif CASE == 2
    run.Stop(hooks);
#elif CASE == 3
    store.MarkRange(0, 0, 16, 1, 0, 0xFFFF);
#elif CASE == 4
    tslink::SeenInState(run.Run(hooks, false));
    tslink::SeenInState(run.Stop(hooks));
    tslink::SeenInState(store.MarkRange(0, 0, 16, 1, 0, 0xFFFF));
#endif
    (void)run;
    (void)hooks;
    (void)store;
}
