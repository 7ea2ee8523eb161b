#include "batch/batch_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace voxthin {
namespace {

constexpr std::uint64_t MiB = 1 << 20;

struct SharesCase {
    const char* what;
    unsigned wanted;
    unsigned processors;
    JobRoom room;
    JobShares expected;
};

TEST(BatchJobs, AsManyAtOnceAsTheLimitsHold) {
    const JobRoom unlimited;
    // A conversion on one filter thread with 8 MiB stacks: 8 + 4 + 8 MiB.
    const std::uint64_t oneThreadJob = 20 * MiB;
    const SharesCase cases[] = {
        {"no limits", 8, 2, unlimited, {8, 1}},
        {"one asked", 1, 4, unlimited, {1, 4}},
        {"fewer than the processors", 2, 8, unlimited, {2, 4}},
        {"the usual 1,024 descriptors", 600, 2, {1024 - 4, UINT64_MAX, 8 * MiB}, {202, 1}},
        {"32 descriptors", 600, 2, {32 - 4, UINT64_MAX, 8 * MiB}, {4, 1}},
        {"descriptors for the run alone", 8, 2, {8, UINT64_MAX, 8 * MiB}, {1, 2}},
        {"no descriptor left", 8, 2, {0, UINT64_MAX, 8 * MiB}, {1, 2}},
        {"64 MiB, 10 mapped", 8, 2, {UINT64_MAX, 54 * MiB, 8 * MiB}, {2, 1}},
        {"room for two exactly", 8, 1, {UINT64_MAX, 4 * MiB + 2 * oneThreadJob, 8 * MiB}, {2, 1}},
        {"a byte short of two",
         8,
         1,
         {UINT64_MAX, 4 * MiB + 2 * oneThreadJob - 1, 8 * MiB},
         {1, 1}},
        {"smaller stacks hold more", 8, 1, {UINT64_MAX, 54 * MiB, 1 * MiB}, {3, 1}},
        // Two conversions of 8 threads each need 2 x 104 MiB; one of 16 is one at a time.
        {"many processors", 2, 16, {UINT64_MAX, 150 * MiB, 8 * MiB}, {1, 16}},
        {"no memory left", 8, 2, {UINT64_MAX, 0, 8 * MiB}, {1, 2}},
    };
    for (const SharesCase& c : cases) {
        const JobShares shares = jobSharesFor(c.wanted, c.processors, c.room);
        EXPECT_EQ(shares.jobs, c.expected.jobs) << c.what;
        EXPECT_EQ(shares.filterThreads, c.expected.filterThreads) << c.what;
    }
}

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
    std::atomic<bool> othersSeenAlone{true};
    std::thread alone([&] {
        gate.enter();
        gate.enterAlone();
        othersSeenAlone = gate.othersAtWork();
        step = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        step = 2;
        gate.leave();
    });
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
    gate.leave();
    alone.join();
    later.join();
    EXPECT_FALSE(othersSeenAlone);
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
