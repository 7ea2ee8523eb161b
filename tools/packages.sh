# Package lists, sourced by run.sh and test.sh.
# shellcheck disable=SC2034
BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libasound2-dev libsoxr-dev libsndfile1-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev tmux sox ffmpeg man-db)
