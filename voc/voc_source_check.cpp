/*
 * Walks the pieces of a voice file once and sorts its sound into one VocSourceKind. The flags
 * gathered on the way each turn only one way, so a single packed or otherwise unsuitable block
 * decides for the whole file, and the kind is settled after the loop. Check readFailed before
 * trusting the rest.
 */
#include "voc/voc_source_check.h"

#include "voc/voc_reader.h"

namespace voxthin {

VocSourceSurvey surveyVocSource(ByteSource& file) {
    VocSourceSurvey survey;
    VocReader reader(file);
    if (!reader.header().signature) {
        // The kind stays NotVoiceFile here even when reading failed; only readFailed tells the two
        // apart.
        survey.readFailed = reader.faulty() && reader.firstFault().kind == VocOddity::ReadFailed;
        return survey;
    }
    survey.kind = VocSourceKind::OtherSound;
    bool haveSound = false;
    bool eightBit = true;
    bool packed = false;
    bool firstPiece = true;
    VocPiece piece;
    VocReader::Step step;
    while ((step = reader.next(piece)) == VocReader::Step::Piece) {
        const bool wasFirst = firstPiece;
        firstPiece = false;
        // Settings rule out EightBitSound even if plain 8-bit blocks follow.
        if (piece.kind == VocPiece::Kind::Settings) {
            eightBit = false;
            packed = packed || piece.format.isPacked();
            continue;
        }
        if (piece.kind != VocPiece::Kind::Sound || piece.continuation) {
            continue;
        }
        const VocSoundFormat& format = piece.format;
        if (!haveSound) {
            // Taken from the first sound block only; a marker or silence before it already clears
            // standardPrefix.
            survey.firstTimeConstant = format.timeConstant;
            survey.standardPrefix = wasFirst && reader.header().size == VocHeaderSize &&
                                    piece.block.offset == VocHeaderSize &&
                                    format.encoding == VocEncoding::UnsignedEightBit &&
                                    format.hasTimeConstant;
        }
        haveSound = true;
        packed = packed || format.isPacked();
        eightBit = eightBit && format.encoding == VocEncoding::UnsignedEightBit &&
                   format.channels == 1 && format.hasTimeConstant;
    }
    survey.readFailed = step == VocReader::Step::Failed;
    // Packed wins over OtherSound, which also remains for a file without sound.
    if (packed) {
        survey.kind = VocSourceKind::PackedSamples;
    } else if (haveSound && eightBit) {
        survey.kind = VocSourceKind::EightBitSound;
    }
    return survey;
}

}  // namespace voxthin
