/*
 * Checks how many conversions may run at once and how that number holds while they run. A table
 * feeds jobsThatFit wanted counts and host limits, and a second test sorts failures into those
 * caused by exhausted resources and the rest. The last test drives one JobGate from several
 * threads, using atomics to record the order in which they get through.
 */
#include "batch/batch_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace voxthin {
namespace {

constexpr std::uint64_t MiB = 1 << 20;

struct JobsCase {
    const char* what;
    unsigned wanted;
    // Initialised in the table as free descriptors, bytes of memory left, then stack bytes per
    // job.
    JobRoom room;
    unsigned expected;
};

TEST(BatchJobs, AsManyAtOnceAsTheLimitsHold) {
    const JobRoom unlimited;
    // A conversion with 8 MiB stacks: 8 + 8 MiB.
    const std::uint64_t job = 16 * MiB;
    // The memory cases fit 4 MiB for the run plus whole jobs: 54 MiB leaves 50, which holds three
    // jobs of 16 MiB, or five of 9 MiB with 1 MiB stacks. The result never falls below 1 here,
    // even with nothing left.
    const JobsCase cases[] = {
        {"no limits", 8, unlimited, 8},
        {"one asked", 1, unlimited, 1},
        {"the usual 1,024 descriptors", 600, {1024 - 4, UINT64_MAX, 8 * MiB}, 202},
        {"32 descriptors", 600, {32 - 4, UINT64_MAX, 8 * MiB}, 4},
        {"descriptors for the run alone", 8, {8, UINT64_MAX, 8 * MiB}, 1},
        {"no descriptor left", 8, {0, UINT64_MAX, 8 * MiB}, 1},
        {"fewer asked than the descriptors hold", 3, {1024, UINT64_MAX, 8 * MiB}, 3},
        {"64 MiB, 10 mapped", 8, {UINT64_MAX, 54 * MiB, 8 * MiB}, 3},
        {"room for two exactly", 8, {UINT64_MAX, 4 * MiB + 2 * job, 8 * MiB}, 2},
        {"a byte short of two", 8, {UINT64_MAX, 4 * MiB + 2 * job - 1, 8 * MiB}, 1},
        {"smaller stacks hold more", 8, {UINT64_MAX, 54 * MiB, 1 * MiB}, 5},
        {"the tighter of the two limits", 8, {32 - 4, 54 * MiB, 8 * MiB}, 3},
        {"no memory left", 8, {UINT64_MAX, 0, 8 * MiB}, 1},
    };
    for (const JobsCase& c : cases) {
        EXPECT_EQ(jobsThatFit(c.wanted, c.room), c.expected) << c.what;
    }
}

// The cause decides, not the step: a failed Open counts with EMFILE but not with EACCES.
TEST(BatchJobs, FailuresOfTheLimitsAreTold) {
    EXPECT_TRUE(lackedResources(hostFailure(FailedStep::Open, "a", EMFILE)));
    EXPECT_TRUE(lackedResources(hostFailure(FailedStep::Create, "a", ENFILE)));
    EXPECT_TRUE(lackedResources(hostFailure(FailedStep::Read, "a", ENOMEM)));
    EXPECT_TRUE(lackedResources(ownFailure(FailedStep::None, "a", FailureReason::OutOfMemory)));
    EXPECT_TRUE(
        lackedResources(ownFailure(FailedStep::Open, "a", FailureReason::TooManyOpenFiles)));
    EXPECT_FALSE(lackedResources(hostFailure(FailedStep::Write, "a", ENOSPC)));
    EXPECT_FALSE(lackedResources(hostFailure(FailedStep::Open, "a", EACCES)));
    EXPECT_FALSE(lackedResources(ownFailure(FailedStep::Open, "a", FailureReason::TooLarge)));
}

// A conversion that asks to run alone waits for those at work, and any that comes after
// it waits until it is done; the limit then stays lower.
TEST(BatchJobs, AConversionAloneWaitsForTheOthersAndTheyForIt) {
    JobGate gate(3);
    gate.enter();  // the first conversion, on this thread
    std::atomic<int> step{0};
    // Starts true so that the later check passes only if the thread stored false.
    std::atomic<bool> othersSeenAlone{true};
    std::thread alone([&] {
        gate.enter();
        // Called while already holding a place from enter(); the single leave() below gives up
        // both.
        gate.enterAlone();
        othersSeenAlone = gate.othersAtWork();
        step = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        step = 2;
        gate.leave();
    });
    // Lets the thread reach enterAlone() before `later` starts; otherwise the limit of 3 would
    // admit `later` at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(step, 0) << "ran alone beside another";
    std::atomic<int> stepSeenByLater{-1};
    std::thread later([&] {
        gate.enter();
        stepSeenByLater = step.load();
        gate.leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stepSeenByLater, -1) << "came in ahead of the one waiting to run alone";
    // Must come before the joins, since `alone` waits for this place and `later` waits for
    // `alone`.
    gate.leave();
    alone.join();
    later.join();
    EXPECT_FALSE(othersSeenAlone);
    // Reading 1 would mean `later` got in during the lone run.
    EXPECT_EQ(stepSeenByLater, 2);
    // Two were at work when the one alone asked: at most one at a time from then on.
    gate.enter();
    std::atomic<bool> second{false};
    std::thread waiting([&] {
        gate.enter();
        second = true;
        gate.leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(second);
    gate.leave();
    waiting.join();
    EXPECT_TRUE(second);
}

}  // namespace
}  // namespace voxthin
