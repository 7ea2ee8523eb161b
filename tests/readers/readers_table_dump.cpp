// Prints the readers table (readers/voc_readers.h) as JSON, one object a line: first each
// reader ({"reader", "title", "checked_with"}), then each row. The table's test and the
// check of docs/readers.md read it, so that neither states a fact of the table again.
#include <cstdio>
#include <string>

#include "readers/voc_readers.h"

namespace {

std::string quoted(const char* text) {
    std::string out = "\"";
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at == '"' || *at == '\\') {
            out += '\\';
        }
        out += *at;
    }
    return out + "\"";
}

}  // namespace

int main() {
    using namespace voxthin;
    for (KnownReader reader : allKnownReaders()) {
        const KnownReaderInfo& info = knownReaderInfo(reader);
        std::printf("{\"reader\":%s,\"title\":%s,\"checked_with\":%s}\n",
                    quoted(knownReaderName(reader)).c_str(), quoted(info.title).c_str(),
                    quoted(info.checkedWith).c_str());
    }
    for (const ReaderRow& row : readerTable()) {
        std::printf(
            "{\"reader\":%s,\"feature\":%s,\"action\":%s,\"before_sound\":%s,\"limit\":%u,"
            "\"words\":%s,\"before_sound_words\":%s,\"source\":%s,\"checked\":%s}\n",
            quoted(knownReaderName(row.reader)).c_str(),
            quoted(vocFeatureWords(row.feature)).c_str(),
            quoted(readerActionWords(row.action)).c_str(),
            quoted(readerActionWords(row.beforeSound)).c_str(), row.limit,
            quoted(row.words).c_str(), quoted(row.beforeSoundWords).c_str(),
            quoted(row.source).c_str(), row.checked ? "true" : "false");
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
