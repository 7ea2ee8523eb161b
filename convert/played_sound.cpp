/*
 * Builds a tree of what is to be played and walks it. The constructor goes through the marks in
 * file order with a stack of open parts: sound up to each mark joins the innermost part, a repeat
 * start opens a new one, and an end folds it into its parent as a single node with a play count.
 * Repeats are therefore never expanded in memory; Cursor unrolls them piece by piece with a stack
 * of its own. Frame totals stop at UINT64_MAX instead of wrapping, as nested repeats can multiply
 * beyond it.
 */
#include "convert/played_sound.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace voxthin {

namespace {

std::uint64_t sumAtMost(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t productAtMost(std::uint64_t a, std::uint64_t b) {
    // The division tests for overflow before multiplying, and the check for 0 keeps it from
    // dividing by zero.
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

}  // namespace

// 1000 silent samples at 10000 per second last 0.1 s, which at a rate of 22050 makes 2205 frames.
std::uint64_t silenceFramesAt(const StructureMark& silence, double rate) {
    return static_cast<std::uint64_t>(std::max<long long>(
        1, std::llround(static_cast<double>(silence.silenceSamples) * rate / silence.silenceRate)));
}

PlayedSound::PlayedSound(const SourceStructure& structure, double rate) {
    // The parts begun and not yet ended, the whole sound first.
    struct Open {
        std::vector<Node> nodes;
        std::uint32_t plays = 1;
    };
    std::vector<Open> open(1);
    std::uint64_t at = 0;
    const std::uint64_t end = structure.frames;
    auto framesOf = [](const std::vector<Node>& nodes) {
        std::uint64_t frames = 0;
        for (const Node& node : nodes) {
            frames = sumAtMost(frames, productAtMost(node.frames, node.plays));
        }
        return frames;
    };
    // Adds the sound between `at` and `position` to the innermost open part. Positions beyond the
    // sound are cut to its end, and one at or before `at` adds nothing, so no frame is taken
    // twice.
    auto soundUpTo = [&](std::uint64_t position) {
        position = std::min(position, end);
        if (position <= at) {
            return;
        }
        std::vector<Node>& nodes = open.back().nodes;
        // A marker or a text adds no node, so the sound after it lengthens the node before it: a
        // marker at 400 in 1000 frames still leaves one piece. After a silence or a kept repeat a
        // new node begins.
        if (!nodes.empty() && nodes.back().kind == Node::Kind::Sound &&
            nodes.back().from + nodes.back().frames == at) {
            nodes.back().frames += position - at;  // past a marker or a text
        } else {
            Node sound;
            sound.from = at;
            sound.frames = position - at;
            nodes.push_back(std::move(sound));
        }
        at = position;
    };
    auto closePart = [&] {
        Node part;
        part.kind = Node::Kind::Repeat;
        part.plays = open.back().plays;
        part.nodes = std::move(open.back().nodes);
        // The frames of one play; framesOf() multiplies by the plays when it sums up the parent.
        // 100 plain frames and a part of 50 played twice make 200.
        part.frames = framesOf(part.nodes);
        open.pop_back();
        // A part that holds nothing plays as nothing, however often.
        if (part.frames == 0) {
            // Dropping the part also keeps the cursor from running through many plays that yield
            // no piece.
            return;
        }
        if (part.plays > 1) {
            // A part may begin with silence, so the place a reader comes back to is its first
            // sound, perhaps inside a nested repeat; a part of silence alone has none.
            if (const Node* sound = firstSound(part.nodes); sound != nullptr) {
                replayStarts_.push_back(sound->from);
            }
        }
        open.back().nodes.push_back(std::move(part));
    };
    for (const StructureMark& mark : structure.marks) {
        // The sound before the mark has to be added first, while the part it belongs to is still
        // the innermost one.
        soundUpTo(mark.position);
        switch (mark.kind) {
            case StructureMark::Kind::Silence: {
                Node silence;
                silence.kind = Node::Kind::Silence;
                silence.frames = silenceFramesAt(mark, rate);
                open.back().nodes.push_back(std::move(silence));
                ++played_.silences;
                break;
            }
            case StructureMark::Kind::Marker:
                ++played_.leftOut.markers;
                break;
            case StructureMark::Kind::Text:
                ++played_.leftOut.texts;
                break;
            case StructureMark::Kind::RepeatStart: {
                const std::uint32_t plays = playsOfRepeat(mark.value);
                ++played_.repeats;
                if (plays == 0) {
                    ++played_.endlessRepeats;
                }
                open.emplace_back();
                // No plays stands for a repeat without end, which is written out once, so a node's
                // count is at least 1 and the cursor can subtract one from it.
                open.back().plays = plays == 0 ? 1 : plays;
                break;
            }
            case StructureMark::Kind::RepeatEnd:
                if (open.size() > 1) {
                    closePart();
                }
                break;
        }
    }
    // The remaining sound goes in before the open parts are closed, so a repeat without an end
    // mark takes in everything up to the end.
    soundUpTo(end);
    while (open.size() > 1) {
        closePart();
    }
    nodes_ = std::move(open.front().nodes);
    frames_ = framesOf(nodes_);
    // Inner parts close before outer ones, so the starts can come out of order, and twice where
    // both begin at the same sound. replayStart() needs them sorted for its binary search.
    std::sort(replayStarts_.begin(), replayStarts_.end());
    replayStarts_.erase(std::unique(replayStarts_.begin(), replayStarts_.end()),
                        replayStarts_.end());
}

bool PlayedSound::replayStart(std::uint64_t frame) const {
    return std::binary_search(replayStarts_.begin(), replayStarts_.end(), frame);
}

const PlayedSound::Node* PlayedSound::firstSound(const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
        if (node.kind == Node::Kind::Sound) {
            return &node;
        }
        if (node.kind == Node::Kind::Repeat) {
            if (const Node* sound = firstSound(node.nodes); sound != nullptr) {
                return sound;
            }
        }
    }
    return nullptr;
}

PlayedSound::Cursor::Cursor(const PlayedSound& sound) {
    levels_.push_back({&sound.nodes_, 0, 0});
}

bool PlayedSound::Cursor::next(PlayedPiece& piece) {
    while (!levels_.empty()) {
        Level& level = levels_.back();
        // At the end of a list the level starts over while plays are left, otherwise the walk
        // returns to its parent. A part of 3 plays enters with playsLeft 2 and so starts over
        // twice.
        if (level.next == level.nodes->size()) {
            if (level.playsLeft > 0) {
                --level.playsLeft;
                level.next = 0;
            } else {
                levels_.pop_back();
            }
            continue;
        }
        // The index moves on before a repeat is entered: the push below may move the levels in
        // memory and leave `level` dangling, and the parent must resume after the repeat.
        const Node& node = (*level.nodes)[level.next++];
        switch (node.kind) {
            case Node::Kind::Repeat:
                // Never empty: every play gives a piece.
                levels_.push_back({&node.nodes, 0, node.plays - 1});
                continue;
            case Node::Kind::Sound:
                piece = {PlayedPiece::Kind::Sound, node.from, node.frames};
                return true;
            case Node::Kind::Silence:
                piece = {PlayedPiece::Kind::Silence, 0, node.frames};
                return true;
        }
    }
    return false;
}

}  // namespace voxthin
