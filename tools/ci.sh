# What a run under CI (CI=true, as the CI service sets it for .ci/run) does differently,
# sourced by test.sh and tools/fuzz.sh: a compiler warning fails the build, and whatever
# the tests could not run fails the run instead of being only reported.
# shellcheck disable=SC2034
if [ "${CI:-}" = true ]; then
    under_ci=true
    werror=ON
else
    under_ci=false
    werror=OFF
fi
