#pragma once
// The one place that repeats a system call interrupted by a signal (EINTR) before it did
// anything. Calls whose interruption still releases what they hold (close) are not to be
// repeated and do not come here.
#include <cerrno>

namespace voxthin {

// Calls `call` until it returns something other than a negative value with errno EINTR,
// and gives back that result (errno as the last call left it).
template <typename Call>
auto retryOnInterrupt(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) {
            return result;
        }
    }
}

}  // namespace voxthin
