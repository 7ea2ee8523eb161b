#include "batch/batch_jobs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace voxthin {
namespace {

// Descriptors one conversion holds at most: its source, its target's directory and
// file, and one that a library or a look at the mount table opens for a moment.
constexpr std::uint64_t DescriptorsPerJob = 5;
// Kept for the run itself: the standard streams, a terminal, a library being loaded.
constexpr std::uint64_t DescriptorsForTheRun = 8;
// What one conversion maps besides its thread's stack: read-ahead and target buffers, a
// libsoxr instance for each channel, a library's encoder (measured: under 6 MiB for a
// stereo FLAC source to a FLAC target, the most of any).
constexpr std::uint64_t BytesPerJob = 8 << 20;
// Kept for the run itself: what the progress line and the messages allocate.
constexpr std::uint64_t BytesForTheRun = 4 << 20;

std::uint64_t jobBytes(const JobRoom& room) {
    return room.threadStack + BytesPerJob;
}

// How many of `each` a `room` holds once `kept` is set aside; UINT64_MAX holds any number.
std::uint64_t holding(std::uint64_t room, std::uint64_t kept, std::uint64_t each) {
    if (room == UINT64_MAX) {
        return UINT64_MAX;
    }
    return room < kept ? 0 : (room - kept) / each;
}

// The first number in the file at `path` (a /proc file), or 0.
std::uint64_t firstNumberIn(SystemCalls& calls, const char* path) {
    const int fd = calls.open(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    std::array<char, 64> text{};
    const ssize_t got = calls.read(fd, text.data(), text.size() - 1);
    calls.close(fd);
    return got > 0 ? std::strtoull(text.data(), nullptr, 10) : 0;
}

std::uint64_t below(std::uint64_t limit, std::uint64_t used) {
    return limit > used ? limit - used : 0;
}

}  // namespace

unsigned jobsThatFit(unsigned wanted, const JobRoom& room) {
    const std::uint64_t fit = std::min(
        {std::uint64_t{wanted}, holding(room.descriptors, DescriptorsForTheRun, DescriptorsPerJob),
         holding(room.addressSpace, BytesForTheRun, jobBytes(room))});
    return static_cast<unsigned>(std::max<std::uint64_t>(1, fit));
}

JobRoom measureJobRoom(SystemCalls& calls) {
    JobRoom room;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        std::vector<std::string> open;
        // The listing's own descriptor is among those it names.
        const std::uint64_t inUse =
            calls.readDirectory("/proc/self/fd", open) == 0 && !open.empty() ? open.size() - 1 : 3;
        room.descriptors = below(limit.rlim_cur, inUse);
    }
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        // statm's first number: the pages mapped.
        const std::uint64_t mapped =
            firstNumberIn(calls, "/proc/self/statm") * static_cast<std::uint64_t>(::getpagesize());
        room.addressSpace = below(limit.rlim_cur, mapped);
    }
    pthread_attr_t defaults;
    if (::pthread_getattr_default_np(&defaults) == 0) {
        std::size_t stack = 0;
        if (::pthread_attr_getstacksize(&defaults, &stack) == 0 && stack > 0) {
            room.threadStack = stack;
        }
        ::pthread_attr_destroy(&defaults);
    }
    return room;
}

bool lackedResources(const Failure& failure) {
    if (failure.reason == FailureReason::OutOfMemory ||
        failure.reason == FailureReason::TooManyOpenFiles) {
        return true;
    }
    switch (failure.hostError) {
        case EMFILE:
        case ENFILE:
        case ENOMEM:
            return true;
        default:
            return false;
    }
}

void JobGate::enter() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !alone_ && waitingAlone_ == 0 && atWork_ < limit_; });
    ++atWork_;
}

void JobGate::leave() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        --atWork_;
        alone_ = false;
    }
    changed_.notify_all();
}

void JobGate::enterAlone() {
    std::unique_lock<std::mutex> lock(mutex_);
    limit_ = std::max(1u, std::min(limit_, atWork_ - 1));
    --atWork_;
    ++waitingAlone_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !alone_ && atWork_ == 0; });
    --waitingAlone_;
    alone_ = true;
    ++atWork_;
}

bool JobGate::othersAtWork() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return atWork_ > 1;
}

}  // namespace voxthin
