#pragma once
// The question after ESC stopped a conversion: keep the partial target, or close and
// delete it.
#include "convert/conversion_job.h"
#include "fileio/file_access.h"
#include "fileio/host_files.h"
#include "host/key_source.h"
#include "screen/screen_layout.h"

namespace voxthin {

enum class KeepChoice { Keep, Deleted, DeleteFailed };

struct KeepAnswer {
    KeepChoice choice = KeepChoice::Keep;
    int deleteError = 0;  // errno of a failed deletion
};

// Asks "Keep File? (Y/N)   " on the message line and waits, without limit, for Y or N in
// either case; every other key is read and ignored. On N the target is closed and that one
// file deleted, and "File Deleted.   " shown.
KeepAnswer confirmKeepFile(ConversionJob& job, ScreenLayout& layout, KeySource& keys,
                           FileAccess& files, const HostFiles& host);

}  // namespace voxthin
