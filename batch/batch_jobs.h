#pragma once
// How many conversions of a run go at once. Each needs descriptors (its source, its
// target's directory and file, the files the libraries open) and address space (its
// thread's stack, its filter's tables and buffers), and a process that has too
// few of either fails whichever conversion asks last. So a run starts no more at once
// than its limits hold; and a conversion that fails for want of them while others run
// waits until it runs alone and is tried again, so that every file's result is that of
// one at a time.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "fileio/failure.h"
#include "fileio/system_calls.h"

namespace voxthin {

// What the process may still have when the run starts.
struct JobRoom {
    std::uint64_t descriptors = UINT64_MAX;   // below the soft limit, past those open
    std::uint64_t addressSpace = UINT64_MAX;  // bytes below the soft limit, past those mapped
    std::uint64_t threadStack = 8 << 20;      // bytes a new thread maps for its stack
};

// Pure: as many of `wanted` conversions at once as `room` holds; one at the least, as one
// at a time needs no more than a run without jobs.
unsigned jobsThatFit(unsigned wanted, const JobRoom& room);

// The process's room now, from its limits, its open descriptors and its mappings;
// unlimited where the host cannot tell.
JobRoom measureJobRoom(SystemCalls& calls);

// Whether a failure came of the process's limits rather than of the file: no descriptor
// or memory left.
bool lackedResources(const Failure& failure);

// The conversions at work, at most `limit` at once; one that was crowded out waits until
// it can run alone. Shared by the run's workers.
class JobGate {
  public:
    explicit JobGate(unsigned limit) : limit_(limit) {}

    // Waits for a place among the conversions at work.
    void enter();
    void leave();
    // From a place taken by enter(): gives it up, lowers the limit to one fewer than were
    // at work (one at the least), and waits until no other conversion is at work.
    // leave() ends the conversion alone as it ends any other.
    void enterAlone();
    // Whether other conversions are at work beside the caller's.
    bool othersAtWork();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned limit_;
    unsigned atWork_ = 0;
    unsigned waitingAlone_ = 0;  // conversions waiting to run alone, ahead of any other
    bool alone_ = false;
};

}  // namespace voxthin
