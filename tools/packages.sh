# Package lists, sourced by run.sh and test.sh.
# shellcheck disable=SC2034
BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libasound2-dev libsoxr-dev libsndfile1-dev)
# dpkg-dev gives dpkg-shlibdeps, which the package test's cpack runs; file is used by it.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev tmux sox ffmpeg man-db dpkg-dev file)
