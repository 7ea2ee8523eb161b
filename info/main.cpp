// voxthin-info: shows what voice files hold.
#include <cstdio>
#include <string>
#include <vector>

#include "info/info_run.h"

int main(int argc, char** argv) {
    return voxthin::runVocInfo(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
