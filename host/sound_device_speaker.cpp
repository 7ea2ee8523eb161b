// The closing tone on the default sound device: the square wave that the timer chip
// would give the PC speaker, made in a worker thread while a note sounds, so that the
// program's own waits stay as they are.
#include "host/speakers.h"

#ifdef VOXTHIN_HAVE_ALSA
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <thread>
#include <vector>
#endif

namespace voxthin {

#ifdef VOXTHIN_HAVE_ALSA
namespace {

constexpr unsigned SampleRate = 48000;
// How much sound the device holds ahead of what it plays: short, so that notes change on
// time and closing cuts off nothing that was meant to sound.
constexpr unsigned LatencyMicroseconds = 30000;
constexpr std::size_t FramesPerWrite = SampleRate / 200;  // 5 ms
constexpr double TimerChipHz = 1193182.0;
constexpr std::int16_t Amplitude = 6000;  // about a fifth of full scale

// The library reports every failure on stderr by default, which would land on the
// full-screen program's screen. Nothing of it matters here: no sound is no error.
extern "C" void ignoreSoundLibraryError(const char*, int, const char*, int, const char*, ...) {}

class SoundDeviceSpeaker final : public Speaker {
  public:
    explicit SoundDeviceSpeaker(snd_pcm_t* pcm) : pcm_(pcm) {}
    ~SoundDeviceSpeaker() override {
        stop_ = true;
        if (worker_.joinable()) {
            worker_.join();
        }
        snd_pcm_drop(pcm_);
        snd_pcm_close(pcm_);
    }

    void toneOn(std::uint16_t divisor) override {
        divisor_ = divisor;
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { play(); });
        }
    }
    void toneOff() override { divisor_ = 0; }

  private:
    void play() {
        std::vector<std::int16_t> frames(FramesPerWrite);
        double phase = 0.0;  // in periods, 0 to 1
        while (!stop_) {
            const std::uint16_t divisor = divisor_;
            const double step = divisor == 0 ? 0.0 : TimerChipHz / divisor / SampleRate;
            for (std::int16_t& frame : frames) {
                frame = divisor == 0 ? 0 : (phase < 0.5 ? Amplitude : -Amplitude);
                phase += step;
                if (phase >= 1.0) {
                    phase -= 1.0;
                }
            }
            if (!writeAll(frames)) {
                return;  // the device went away: the rest stays silent
            }
        }
    }

    // The device is open without blocking, so that a stalled one can never hold up the
    // end of the program; a full buffer is waited out in short sleeps.
    bool writeAll(const std::vector<std::int16_t>& frames) {
        std::size_t done = 0;
        while (done < frames.size() && !stop_) {
            snd_pcm_sframes_t n = snd_pcm_writei(pcm_, frames.data() + done, frames.size() - done);
            if (n == -EAGAIN) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (n < 0) {
                n = snd_pcm_recover(pcm_, static_cast<int>(n), 1);
                if (n < 0) {
                    return false;
                }
                continue;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    snd_pcm_t* pcm_;
    std::atomic<std::uint16_t> divisor_{0};
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace

std::unique_ptr<Speaker> makeSoundDeviceSpeaker() {
    snd_lib_error_set_handler(ignoreSoundLibraryError);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return nullptr;
    }
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, SampleRate, 1,
                           LatencyMicroseconds) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::make_unique<SoundDeviceSpeaker>(pcm);
}

#else

std::unique_ptr<Speaker> makeSoundDeviceSpeaker() {
    return nullptr;
}

#endif

}  // namespace voxthin
