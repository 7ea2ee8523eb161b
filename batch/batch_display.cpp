/*
 * Passes positive completed counts on to the run's progress line when one exists.
 */
#include "batch/batch_display.h"

#include "batch/batch_progress.h"

namespace voxthin {

void BatchDisplay::showCompleted(std::int32_t count) {
    if (progress_ != nullptr && count > 0) {
        progress_->fileRead(file_, static_cast<std::uint64_t>(count));
    }
}

}  // namespace voxthin
