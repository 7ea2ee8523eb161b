# Package lists, sourced by run.sh, test.sh, tools/fuzz.sh, tools/package.sh,
# tools/install-dependencies.sh and bench/run.sh.
# shellcheck disable=SC2034
# What building the programs needs.
BUILD_PACKAGES=(g++ cmake make pkg-config libncurses-dev libasound2-dev libsoxr-dev libsndfile1-dev)
# What making the Debian package needs besides (tools/package.sh): dpkg-shlibdeps from
# dpkg-dev and file work out its dependencies, lintian checks it.
PACKAGE_PACKAGES=(dpkg-dev file lintian)
# What the tests need besides: GoogleTest, a JSON parser for the inspector's documents,
# python3 and tmux for the end-to-end tests, SoX and FFmpeg as the reference readers, the
# libraries of the other readers of voice files whose behaviour the readers table states
# (SDL2_mixer, SDL_sound 1, Allegro 5's acodec and audio addons), man for the manual
# pages, bash-completion for the completion test, dosfstools and fusefat for a FAT
# volume, and what the package test's tools/package.sh needs; and the programs
# that a full Debian system has but a minimal root may lack: chattr (e2fsprogs) for an
# immutable target, ps (procps), infocmp and tput (ncurses-bin) for the terminal tests,
# setpriv and prlimit (util-linux) for the ordinary user and the memory limit, umount
# (mount) for the FAT volume.
TEST_PACKAGES=(libgtest-dev nlohmann-json3-dev python3 tmux sox ffmpeg libsdl2-mixer-dev
               libsdl-sound1.2-dev liballegro-acodec5-dev liballegro-audio5-dev man-db
               bash-completion dosfstools fusefat e2fsprogs procps ncurses-bin util-linux mount
               "${PACKAGE_PACKAGES[@]}")
# The fuzz targets: clang with the libFuzzer runtime.
FUZZ_PACKAGES=(clang libclang-rt-dev)
