#pragma once
// A source's sound as a reader that knows no structure blocks must be given it to play it
// as a reader of the structure plays it: each repeated part written out as often as it
// plays (a count of N plays it N + 1 times; one without end once), each silence block as
// silent frames of the same duration at the sound's rate, markers and texts as nothing.
// Pure: it says which stretches of the sound follow one another, and the readers of the
// exact way (convert/played_samples.h) and of the filter (sound/played_sound_source.h)
// read them from the source.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "voc/voc_survey.h"

namespace voxthin {

// The frames that a silence mark lasts at `rate` frames per second: the same duration,
// rounded, and at least one.
std::uint64_t silenceFramesAt(const StructureMark& silence, double rate);

// One stretch of the played sound: frames of the source's sound from frame `from`, or
// silent frames.
struct PlayedPiece {
    enum class Kind { Sound, Silence };
    Kind kind = Kind::Sound;
    std::uint64_t from = 0;  // Sound: the first frame, in the source's sound
    std::uint64_t frames = 0;
};

// What the playing made of a source's structure, for the messages.
struct PlayedStructure {
    std::uint32_t repeats = 0;         // repeated parts written out
    std::uint32_t endlessRepeats = 0;  // of them, without end: written out once
    std::uint32_t silences = 0;        // silence blocks made samples
    // Markers and texts, which play as nothing.
    StructureLeftOut leftOut;
};

class PlayedSound {
    struct Node {
        enum class Kind { Sound, Silence, Repeat };
        Kind kind = Kind::Sound;
        std::uint64_t from = 0;
        std::uint64_t frames = 0;  // Sound and Silence; Repeat: of one play of its nodes
        std::uint32_t plays = 1;   // Repeat
        std::vector<Node> nodes;   // Repeat: what it plays
    };

  public:
    // `structure`: the source's marks in file order, at the frames of its sound before
    // each; `rate`: frames per second of the sound, at which silence is counted. A repeat
    // start without an end repeats up to the end of the sound; an end without a start
    // counts for nothing.
    PlayedSound(const SourceStructure& structure, double rate);

    // The frames of the played sound; UINT64_MAX where they are more than that.
    std::uint64_t frames() const { return frames_; }
    const PlayedStructure& played() const { return played_; }
    // The frames of the sound, in order, at which a part that plays again begins: a
    // reader of the sound comes back to each.
    const std::vector<std::uint64_t>& replayStarts() const { return replayStarts_; }
    bool replayStart(std::uint64_t frame) const;

    // Walks the played sound from its start: the pieces in order, none empty. The sound
    // outlives its cursors.
    class Cursor {
      public:
        explicit Cursor(const PlayedSound& sound);
        // The next piece; false after the last.
        bool next(PlayedPiece& piece);

      private:
        struct Level {
            const std::vector<Node>* nodes;
            std::size_t next;
            std::uint32_t playsLeft;  // after the one in progress
        };
        std::vector<Level> levels_;
    };

  private:
    // The first piece of sound that `nodes` play, if any.
    static const Node* firstSound(const std::vector<Node>& nodes);

    std::vector<Node> nodes_;
    std::uint64_t frames_ = 0;
    PlayedStructure played_;
    std::vector<std::uint64_t> replayStarts_;
};

}  // namespace voxthin
