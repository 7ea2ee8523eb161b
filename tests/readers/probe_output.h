#pragma once
// What every probe prints for each file it is given, one line each:
//   FILE<TAB>frames N rate R channels C
// where N is the frames the library gave and R their rate, or
//   FILE<TAB>refused WHY
// when the library gave no sound. The test compares these lines with the table.
#include <cstdio>

inline void printPlayed(const char* file, unsigned long long frames, double rate, int channels) {
    std::printf("%s\tframes %llu rate %.3f channels %d\n", file, frames, rate, channels);
}

inline void printRefused(const char* file, const char* why) {
    std::printf("%s\trefused %s\n", file,
                why != nullptr && why[0] != '\0' ? why : "(no reason given)");
}
