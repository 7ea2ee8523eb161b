# Package lists, sourced by run.sh, test.sh, tools/fuzz.sh, tools/install-dependencies.sh and
# bench/run.sh.
# shellcheck disable=SC2034
# What building the programs needs.
BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libasound2-dev libsoxr-dev libsndfile1-dev)
# What the tests need besides: GoogleTest, python3 and tmux for the end-to-end tests, SoX
# and FFmpeg as the reference readers, man for the manual pages; dpkg-dev gives
# dpkg-shlibdeps, which the package test's cpack runs, and file is used by it.
TEST_PACKAGES=(libgtest-dev python3 tmux sox ffmpeg man-db dpkg-dev file)
# The fuzz targets: clang with the libFuzzer runtime.
FUZZ_PACKAGES=(clang libclang-rt-dev)
