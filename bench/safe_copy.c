/* The least a safe conversion to half the rate must do, as the baseline of the exact
 * way's benchmark: for each SOURCE, read it whole in pieces of 1 MiB, write half of
 * every piece into an unnamed file in the target's directory, flush it to the device,
 * give it a temporary name and rename that over the target.
 *
 * Usage: safe_copy SOURCE TARGET
 *        safe_copy -o DIR SOURCE...   (each target is DIR/ and the source's file name)
 * Exits 1 at the first failure, naming the call. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <libgen.h>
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

static int copy_half(const char* source, const char* directory, const char* target) {
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return fail("open", source);
    }
    int out = open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (out < 0) {
        return fail("open O_TMPFILE", directory);
    }
    ssize_t got;
    while ((got = read(in, buffer, Piece)) > 0) {
        if (write(out, buffer, (size_t)got / 2) != got / 2) {
            return fail("write", target);
        }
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
            if (copy_half(argv[n], argv[2], target) != 0) {
                return 1;
            }
        }
        return 0;
    }
    if (argc != 3) {
        fprintf(stderr, "usage: safe_copy SOURCE TARGET | safe_copy -o DIR SOURCE...\n");
        return 2;
    }
    char* copy = strdup(argv[2]);
    const int status = copy_half(argv[1], dirname(copy), argv[2]);
    free(copy);
    return status;
}
