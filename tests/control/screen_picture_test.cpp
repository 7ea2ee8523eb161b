// The picture of the screen in docs/screen.svg: the typical run in this process, its
// screen taken while the closing tone plays (the conversion done, the windows still
// open) and written as SVG. The picture must equal the one in the source tree; when the
// screen changes on purpose, VOXTHIN_UPDATE_SCREEN_PICTURE=1 writes the new one there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "control/run_sequence.h"
#include "host/cell_screen.h"
#include "host/code_page_437.h"
#include "temp_dir.h"
#include "tests/host/scripted_keys.h"
#include "tests/host/stepping_tick_clock.h"
#include "tools/cell_screen_svg.h"
#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

namespace fs = std::filesystem;

// Where the committed picture lives, and where each run leaves the one it made.
const char* const CommittedPicture = VOXTHIN_SOURCE_DIR "/docs/screen.svg";
const char* const BuiltPicture = VOXTHIN_BINARY_DIR "/screen.svg";
const char* const UpdateSetting = "VOXTHIN_UPDATE_SCREEN_PICTURE";

class SoundingSpeaker final : public Speaker {
  public:
    void toneOn(std::uint16_t) override { sounding = true; }
    void toneOff() override { sounding = false; }
    bool sounding = false;
};

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The code points of a text element's content: UTF-8, with the five XML escapes.
std::u32string decodeText(const std::string& text) {
    static const std::pair<std::string, char32_t> Escapes[] = {
        {"&amp;", U'&'}, {"&lt;", U'<'}, {"&gt;", U'>'}, {"&quot;", U'"'}, {"&apos;", U'\''}};
    std::u32string decoded;
    std::size_t at = 0;
    while (at < text.size()) {
        bool escaped = false;
        for (const auto& [escape, c] : Escapes) {
            if (text.compare(at, escape.size(), escape) == 0) {
                decoded += c;
                at += escape.size();
                escaped = true;
                break;
            }
        }
        if (escaped) {
            continue;
        }
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        decoded += c;
        at += length;
    }
    return decoded;
}

// The characters that the picture's text elements put in each row, blanks elsewhere.
std::vector<std::u32string> rowsOfPicture(const std::string& svg, int columns, int rows) {
    std::vector<std::u32string> shown(static_cast<std::size_t>(rows),
                                      std::u32string(static_cast<std::size_t>(columns), U' '));
    static const std::regex element(
        "<text x=\"([0-9 ]+)\" y=\"(\\d+)\" fill=\"[^\"]*\">([^<]*)</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
         it != std::sregex_iterator(); ++it) {
        std::vector<int> places;
        std::istringstream positions((*it)[1]);
        for (int x = 0; positions >> x;) {
            places.push_back(x / SvgCellWidth);
        }
        const int row = std::stoi((*it)[2]) / SvgCellHeight;
        const std::u32string text = decodeText((*it)[3]);
        EXPECT_EQ(places.size(), text.size()) << "a position for every character";
        for (std::size_t i = 0; i < text.size() && i < places.size(); ++i) {
            shown.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(places[i])) =
                text[i];
        }
    }
    return shown;
}

std::u32string rowOfCells(const CellScreen& screen, int row) {
    std::u32string text;
    for (int column = 0; column < screen.columns(); ++column) {
        text += unicodeOfCp437(screen.cell(column, row).character);
    }
    return text;
}

std::string narrow(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        out += c < 0x80 ? static_cast<char>(c) : '#';
    }
    return out;
}

TEST(ScreenPicture, TheTypicalRunWhileTheClosingToneSoundsIsTheCommittedPicture) {
    testing::TempDir dir;
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    // The sample file that voxthin-makevoc writes by default: 22222 samples of its test
    // tone at the time constant 211.
    testing::writeBytes("SONG.VOC", makeVocFile(211, makeTestTone(22222)));

    CellScreen cells(80, 25);
    SoundingSpeaker speaker;
    std::optional<std::string> picture;
    std::vector<std::u32string> cellRows;
    SteppingTickClock clock([&] {
        if (speaker.sounding && !picture) {
            picture = cellScreenToSvg(cells);
            for (int row = 0; row < cells.rows(); ++row) {
                cellRows.push_back(rowOfCells(cells, row));
            }
        }
    });
    ScriptedKeys keys;
    keys.character(KeyCharacter::Enter).character(KeyCharacter::Enter);
    keys.text("11000").character(KeyCharacter::Enter);
    int idlePolls = 0;
    keys.whenExhausted([&idlePolls] {
        if (++idlePolls > 100000) {
            throw std::runtime_error("the run waits for a key that never comes");
        }
    });
    WindowKit kit(cells, clock, keys);
    FileAccess files(NameRules::DosNames);
    const HostFiles host(NameRules::DosNames);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    RunDevices devices{kit, keys, clock, speaker, files, host, out, err};
    ConversionJob job;
    const int status = runSequence("SONG OUT.VOC", job, devices);
    std::fclose(out);
    std::fclose(err);
    fs::current_path(previous);

    ASSERT_EQ(status, 0);
    ASSERT_TRUE(picture.has_value()) << "the closing tone never sounded";
    // Taken at the right moment: the final count, the windows open.
    EXPECT_NE(narrow(cellRows.at(19)).find("Completed:  22255"), std::string::npos)
        << narrow(cellRows.at(19));
    EXPECT_NE(narrow(cellRows.at(4)).find("Sonoslim V. 1.4"), std::string::npos);

    // The picture says what the cells hold, row by row.
    const std::vector<std::u32string> shown = rowsOfPicture(*picture, 80, 25);
    for (int row = 0; row < 25; ++row) {
        EXPECT_TRUE(shown.at(static_cast<std::size_t>(row)) ==
                    cellRows.at(static_cast<std::size_t>(row)))
            << "row " << row + 1 << ": the picture shows\n"
            << narrow(shown.at(static_cast<std::size_t>(row))) << "\nthe cells hold\n"
            << narrow(cellRows.at(static_cast<std::size_t>(row)));
    }

    writeText(BuiltPicture, *picture);
    const char* update = std::getenv(UpdateSetting);
    if (update != nullptr && std::string(update) == "1") {
        writeText(CommittedPicture, *picture);
        std::printf("wrote %s\n", CommittedPicture);
        return;
    }
    EXPECT_TRUE(fileText(CommittedPicture) == *picture)
        << CommittedPicture << " is not the picture of the screen that the typical run shows ("
        << BuiltPicture << "). If the screen changed on purpose, rerun with " << UpdateSetting
        << "=1 to write the new picture into the source tree, and commit it.";
}

}  // namespace
}  // namespace voxthin
