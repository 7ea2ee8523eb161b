/* The least a safe conversion must do, as the baseline of the exact way's benchmark: for
 * each SOURCE, read it whole in pieces of 1 MiB, write half of every piece (or, with -t,
 * as many bytes in all as the target of a raised rate has, the pieces repeated) into an
 * unnamed file in the target's directory, flush it to the device, give it a temporary
 * name and rename that over the target.
 *
 * Usage: safe_copy [-t BYTES] SOURCE TARGET
 *        safe_copy -o DIR SOURCE...   (each target is DIR/ and the source's file name)
 * Exits 1 at the first failure, naming the call. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
#include <stdint.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { Piece = 1 << 20 };

static unsigned char buffer[Piece];

static int fail(const char* what, const char* name) {
    perror(name);
    fprintf(stderr, "safe_copy: %s failed\n", what);
    return 1;
}

/* Writes `length` bytes to `out`, the `got` bytes of the piece over and over. */
static int write_repeated(int out, ssize_t got, uint64_t length) {
    while (length > 0) {
        const size_t part = length < (uint64_t)got ? (size_t)length : (size_t)got;
        if (write(out, buffer, part) != (ssize_t)part) {
            return -1;
        }
        length -= part;
    }
    return 0;
}

/* `target_bytes` < 0: half of every piece; else that many bytes in all, spread over the
 * pieces in proportion to the source's bytes read. */
static int copy_half(const char* source, const char* directory, const char* target,
                     int64_t target_bytes) {
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return fail("open", source);
    }
    int out = open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (out < 0) {
        return fail("open O_TMPFILE", directory);
    }
    struct stat info;
    if (fstat(in, &info) != 0) {
        return fail("fstat", source);
    }
    ssize_t got;
    uint64_t read_total = 0, written = 0;
    while ((got = read(in, buffer, Piece)) > 0) {
        if (target_bytes < 0) {
            if (write(out, buffer, (size_t)got / 2) != got / 2) {
                return fail("write", target);
            }
            continue;
        }
        read_total += (uint64_t)got;
        const uint64_t owed = (uint64_t)((unsigned __int128)read_total * (uint64_t)target_bytes /
                                         (uint64_t)info.st_size);
        if (write_repeated(out, got, owed - written) != 0) {
            return fail("write", target);
        }
        written = owed;
    }
    if (got < 0) {
        return fail("read", source);
    }
    close(in);
    if (fsync(out) != 0) {
        return fail("fsync", target);
    }
    char proc[64], temporary[4096];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
    snprintf(temporary, sizeof temporary, "%s/.safe-copy-%d", directory, (int)getpid());
    if (linkat(AT_FDCWD, proc, AT_FDCWD, temporary, AT_SYMLINK_FOLLOW) != 0) {
        return fail("linkat", temporary);
    }
    if (close(out) != 0) {
        return fail("close", target);
    }
    if (rename(temporary, target) != 0) {
        return fail("rename", target);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "-o") == 0) {
        char target[4096];
        for (int n = 3; n < argc; ++n) {
            char* name = strdup(argv[n]);
            snprintf(target, sizeof target, "%s/%s", argv[2], basename(name));
            free(name);
            if (copy_half(argv[n], argv[2], target, -1) != 0) {
                return 1;
            }
        }
        return 0;
    }
    int64_t target_bytes = -1;
    if (argc == 5 && strcmp(argv[1], "-t") == 0) {
        target_bytes = strtoll(argv[2], NULL, 10);
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        fprintf(stderr,
                "usage: safe_copy [-t BYTES] SOURCE TARGET | safe_copy -o DIR SOURCE...\n");
        return 2;
    }
    char* copy = strdup(argv[2]);
    const int status = copy_half(argv[1], dirname(copy), argv[2], target_bytes);
    free(copy);
    return status;
}
