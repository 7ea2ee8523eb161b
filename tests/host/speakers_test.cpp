#include "host/speakers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace voxthin {
namespace {

// Whatever this machine has (a console, a sound card, neither), a speaker comes back,
// plays a note and stops without a word on stderr and without holding up the caller.
TEST(Speakers, AlwaysGiveASpeakerThatNeverFailsTheProgram) {
    ::testing::internal::CaptureStderr();
    const int notATerminal = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(notATerminal, 0);
    {
        std::unique_ptr<Speaker> speaker = makeSpeaker(notATerminal);
        ASSERT_NE(speaker, nullptr);
        speaker->toneOn(5950);
        speaker->toneOn(185);
        speaker->toneOff();
    }
    close(notATerminal);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Speakers, TheConsoleSpeakerNeedsAVirtualConsole) {
    const int notATerminal = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(notATerminal, 0);
    EXPECT_EQ(makeConsoleSpeaker(notATerminal), nullptr);
    close(notATerminal);
}

}  // namespace
}  // namespace voxthin

namespace voxthin {
namespace {

// With a sound device that takes everything (ALSA's null device, named in a private
// configuration), the square wave is made and written while the notes sound.
TEST(Speakers, PlaysOnASoundDevice) {
    char home[] = "/tmp/voxthin-alsa-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string config = std::string(home) + "/.asoundrc";
    FILE* out = fopen(config.c_str(), "w");
    ASSERT_NE(out, nullptr);
    fputs("pcm.!default { type null }\n", out);
    fclose(out);

    // In a child, so that the library's configuration of this process stays untouched.
    // (The library reads its configuration once per process: ctest runs every test in
    // a process of its own, so an earlier test cannot have read it with another HOME.)
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("HOME", home, 1);
        std::unique_ptr<Speaker> speaker = makeSoundDeviceSpeaker();
        if (speaker == nullptr) {
            _exit(77);  // built without the sound library
        }
        speaker->toneOn(5950);
        usleep(60000);
        speaker->toneOn(185);
        usleep(60000);
        speaker->toneOff();
        speaker.reset();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    unlink(config.c_str());
    rmdir(home);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "built without the sound library";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace voxthin
