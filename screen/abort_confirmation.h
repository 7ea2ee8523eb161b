#pragma once
// The question after ESC stopped a conversion: keep the partial target, or not. It only
// asks; what becomes of the file is the run's business.
#include "host/key_source.h"
#include "screen/screen_layout.h"

namespace voxthin {

enum class KeepAnswer {
    Keep,    // Y
    Delete,  // N
    Stopped  // the key source gave a Stop event
};

// Asks "Keep File? (Y/N)   " on the message line and waits, without limit, for Y or N in
// either case; every other key is read and ignored.
KeepAnswer confirmKeepFile(ScreenLayout& layout, KeySource& keys);

}  // namespace voxthin
