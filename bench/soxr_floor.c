/* The least that a band-limited conversion to 8-bit samples does: reads the source,
 * runs one libsoxr instance over it at the converter's quality for an 8-bit target
 * (SOXR_MQ, linear phase, one thread; SOXR_HQ with "hq" after the rate, the 16-bit
 * targets' recipe) and writes 8-bit unsigned samples, rounded, without dither, header or
 * structure, into a file beside the target that is flushed to its device and renamed
 * over it, as bench/safe_copy.c writes its copy. A floor to measure
 * `voxthin-batch --quality high` against, not a converter.
 *
 * Usage: soxr_floor SOURCE TARGET RATE [hq]
 *   SOURCE: a voice file of one 8-bit block (its samples from offset 32 to the byte
 *   before its last), or any file libsndfile reads.
 * Build: cc -O2 -o soxr_floor soxr_floor.c -lsoxr -lsndfile
 */
#include <math.h>
#include <sndfile.h>
#include <soxr.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { Piece = 16384 };

static int fail(const char* what) {
    fprintf(stderr, "soxr_floor: %s\n", what);
    return 1;
}

static size_t quantise(const float* samples, size_t count, unsigned char* bytes) {
    for (size_t at = 0; at < count; ++at) {
        float level = samples[at] * 128.0f + 128.5f;
        level = level < 0.0f ? 0.0f : (level > 255.0f ? 255.0f : level);
        bytes[at] = (unsigned char)(int)level;
    }
    return count;
}

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && strcmp(argv[4], "hq") == 0)) {
        return fail("usage: soxr_floor SOURCE TARGET RATE [hq]");
    }
    const double outputRate = atof(argv[3]);
    char temporary[4096];
    if (snprintf(temporary, sizeof temporary, "%s.part", argv[2]) >= (int)sizeof temporary) {
        return fail("the target's name is too long");
    }
    FILE* out = fopen(temporary, "wb");
    if (out == NULL) {
        return fail("cannot make the target");
    }
    const size_t length = strlen(argv[1]);
    const int voice = length > 4 && strcmp(argv[1] + length - 4, ".voc") == 0;
    FILE* raw = NULL;
    SNDFILE* sound = NULL;
    SF_INFO info;
    memset(&info, 0, sizeof info);
    double inputRate = 0;
    unsigned channels = 1;
    if (voice) {
        raw = fopen(argv[1], "rb");
        unsigned char prefix[32];
        if (raw == NULL || fread(prefix, 1, sizeof prefix, raw) != sizeof prefix) {
            return fail("cannot read the source");
        }
        inputRate = 1000000.0 / (256 - prefix[30]);
    } else {
        sound = sf_open(argv[1], SFM_READ, &info);
        if (sound == NULL) {
            return fail(sf_strerror(NULL));
        }
        inputRate = info.samplerate;
        channels = (unsigned)info.channels;
    }
    soxr_error_t problem = NULL;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality =
        soxr_quality_spec(argc == 5 ? SOXR_HQ : SOXR_MQ, SOXR_LINEAR_PHASE);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_t resampler =
        soxr_create(inputRate, outputRate, channels, &problem, &io, &quality, &runtime);
    if (problem != NULL) {
        return fail(problem);
    }
    const size_t room = (size_t)ceil(Piece * outputRate / inputRate) + 256;
    float* input = malloc(sizeof(float) * Piece * channels);
    float* output = malloc(sizeof(float) * room * channels);
    unsigned char* bytes = malloc(Piece * channels);
    unsigned char* converted = malloc(room * channels);
    if (input == NULL || output == NULL || bytes == NULL || converted == NULL) {
        return fail("out of memory");
    }
    /* A voice file's last byte is its terminator: held back until the next piece. */
    int held = -1;
    for (;;) {
        size_t frames = 0;
        if (voice) {
            size_t got = 0;
            if (held >= 0) {
                bytes[got++] = (unsigned char)held;
            }
            got += fread(bytes + got, 1, Piece - got, raw);
            held = got == Piece ? bytes[--got] : -1;
            if (got > 0 && held < 0) {
                --got; /* the terminator */
            }
            for (size_t at = 0; at < got; ++at) {
                input[at] = (bytes[at] - 128.0f) / 128.0f;
            }
            frames = got;
        } else {
            frames = (size_t)sf_readf_float(sound, input, Piece);
        }
        size_t made = 0;
        size_t used = 0;
        problem = soxr_process(resampler, frames > 0 ? input : NULL, frames, &used, output,
                               room, &made);
        if (problem != NULL) {
            return fail(problem);
        }
        if (fwrite(converted, 1, quantise(output, made * channels, converted), out) !=
            made * channels) {
            return fail("cannot write the target");
        }
        if (frames == 0 && made == 0) {
            break;
        }
    }
    soxr_delete(resampler);
    if (fflush(out) != 0 || fsync(fileno(out)) != 0 || fclose(out) != 0 ||
        rename(temporary, argv[2]) != 0) {
        return fail("cannot write the target");
    }
    return 0;
}
