#include "tools/memory_byte_source.h"
#include "info/voc_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/voc_fixture_writer.h"

namespace voxthin {
namespace {

TEST(FormatDuration, GivesHoursMinutesSecondsAndMillisecondsRounded) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0.0, "0:00:00.000"},      {0.0004, "0:00:00.000"},    {0.0005, "0:00:00.001"},
        {59.9995, "0:01:00.000"},  {3723.5, "1:02:03.500"},    {3599.9994, "0:59:59.999"},
        {36000.0, "10:00:00.000"}, {360000.25, "100:00:00.250"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(formatDuration(c.seconds), c.text);
    }
}

std::string report(const std::vector<std::uint8_t>& file, bool json, bool& faulty) {
    MemoryByteSource bytes(file);
    std::string text;
    InfoOptions options;
    options.json = json;
    faulty = reportSourceFile(bytes, "a\nb.voc", options,
                              [&](const std::string& piece) { text += piece; });
    return text;
}

TEST(ReportVocFile, NamesTheFileWithoutItsControlCharactersAndCountsTheDuration) {
    std::vector<std::uint8_t> file = makeVocHeader();
    appendSoundBlock(file, 156, makeRamp(5000));  // 10000 per second: 0.5 s
    appendSilenceBlock(file, 2500, 156);          // 0.25 s
    appendMarkerBlock(file, 65535);
    appendTerminator(file);
    bool faulty = true;
    const std::string lines = report(file, false, faulty);
    EXPECT_FALSE(faulty);
    EXPECT_EQ(lines,
              "a\\x0ab.voc: voice file version 1.10, header 26 bytes, check word 0x1129 (matches "
              "the version)\n"
              "  offset 26: type 1 (sound data), length 5002: 8-bit unsigned PCM, mono, "
              "10000.000 Hz (time constant 156), 5000 samples, 0.500 s\n"
              "  offset 5032: type 3 (silence), length 3: silence at 10000.000 Hz (time "
              "constant 156), 2500 samples, 0.250 s\n"
              "  offset 5039: type 4 (marker), length 2: marker 65535\n"
              "  offset 5045: type 0 (terminator)\n"
              "  total: 5000 samples of 8-bit unsigned PCM, mono, 8 bits, 10000.000 Hz\n"
              "  total duration 0:00:00.750\n");
    const std::string json = report(file, true, faulty);
    EXPECT_EQ(json.rfind("{\"file\":\"a\\u000ab.voc\",\"voice_file\":true,", 0), 0u) << json;
    EXPECT_NE(json.find("\"duration_text\":\"0:00:00.750\"}\n"), std::string::npos) << json;
    EXPECT_EQ(json.find('\n'), json.size() - 1);

    file.resize(1000);  // cut short: a fault
    report(file, false, faulty);
    EXPECT_TRUE(faulty);
}

}  // namespace
}  // namespace voxthin
