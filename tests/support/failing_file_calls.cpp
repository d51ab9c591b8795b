/*
 * Decides which file calls fail in a test: failNth and failFrom store a plan for one kind of call,
 * and failThisCall counts each call and checks it against that plan.
 */
#include "support/failing_file_calls.h"

#include <atomic>

namespace zelktest {

namespace {

constexpr int kKinds = 3;

struct Plan {
    std::atomic<int> calls{0};
    std::atomic<int> first{0};  // 0: none fails
    std::atomic<int> last{0};   // the last to fail; 0: every one from first
    std::atomic<Landed> landed{Landed::nothing};
    std::atomic<bool> failNext{false};  // the after-effect of a failure
};

Plan plans[kKinds];
std::atomic<int> failures{0};

Plan& planOf(FileCall call) { return plans[static_cast<int>(call)]; }

}  // namespace

void failNth(FileCall call, int n, Landed landed)
{
    Plan& plan = planOf(call);
    plan.landed = landed;
    plan.last = n;
    // Set last because a non-zero first switches the plan on; landed and last must already be in
    // place.
    plan.first = n;
}

void failFrom(FileCall call, int n)
{
    Plan& plan = planOf(call);
    plan.landed = Landed::nothing;
    plan.last = 0;
    plan.first = n;
}

void resetFileCalls()
{
    for (Plan& plan : plans) {
        plan.first = 0;
        plan.last = 0;
        plan.landed = Landed::nothing;
        plan.failNext = false;
        plan.calls = 0;
    }
    failures = 0;
}

int fileCalls(FileCall call) { return planOf(call).calls; }

int failedFileCalls() { return failures; }

namespace detail {

bool failThisCall(FileCall call, Landed& landed)
{
    Plan& plan = planOf(call);
    // Numbers start at 1 and run on from the last resetFileCalls, not from the moment the plan was
    // set.
    const int number = ++plan.calls;
    // exchange lets just one call use up the flag. This failure isn't added to failures.
    if (plan.failNext.exchange(false)) {
        landed = Landed::nothing;
        return true;
    }
    const int first = plan.first;
    const int last = plan.last;
    // With first 3 and last 3 only call 3 fails; with last 0, call 3 and all later ones do.
    if (first == 0 || number < first || (last != 0 && number > last)) return false;
    landed = plan.landed;
    ++failures;
    return true;
}

void failNextCall(FileCall call) { planOf(call).failNext = true; }

}  // namespace detail

}  // namespace zelktest
