#!/usr/bin/env bash
# The unit tests as an ordinary user runs them. Run by root (as CI runs the suite), the test
# programs run once more as uid 65534 (nobody), from copies in a directory of that user's;
# run by an ordinary user, they run as that user. Every test passes or is skipped, and
# exactly the tests given as needing root are skipped, each with its reason, which names
# the rows that were left out: the rest of their tables ran.
# Usage: ordinary_user_test.sh ROOT_TESTS TEST_PROGRAM...   (exit 0 passed, 1 failed, 77 skipped)
#   ROOT_TESTS: the tests whose tables hold rows that only root can set up, separated by ';'.
set -u
IFS=';' read -ra root_tests <<<"$1"
shift
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# The tests make their files under /tmp, where every user may.
home=$(mktemp -d /tmp/voxthin-ordinary-user-XXXXXX) || exit 1
trap 'rm -rf "$home"' EXIT
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    if ! command -v setpriv >/dev/null; then
        echo "SKIP: setpriv is missing (Debian package util-linux)"
        exit 77
    fi
    user=65534
    chown -R "$user:$user" "$home"
    chmod 0755 "$home"
    as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
else
    user=$(id -u)
fi

# Each program runs once whole; a test that does not pass there runs again in a process
# of its own, as ctest runs it (one test's library state, such as a sound library's
# configuration read once per process, can change another's), and that run decides.
run_as_user() { # LOG PROGRAM ARGUMENT...
    local log=$1
    shift
    (cd "$home" && HOME="$home" "${as_user[@]}" "$@") >"$log" 2>&1
}
skipped=()
for program in "$@"; do
    name=$(basename "$program")
    copy="$home/$name"
    cp "$program" "$copy" && chmod 0755 "$copy"
    tests=$("$copy" --gtest_list_tests | awk '
        /^[^ ]/ { suite = $1; next }
        /^  [^ ]/ { print suite $1 }')
    run_as_user "$home/$name.log" "$copy"
    passed_whole=$(sed -n 's/^\[       OK \] \([^ ]*\) (.*/\1/p' "$home/$name.log")
    passed=0
    for test in $tests; do
        if printf '%s\n' "$passed_whole" | grep -qxF -- "$test"; then
            passed=$((passed + 1))
            continue
        fi
        log="$home/$name.alone.log"
        run_as_user "$log" "$copy" --gtest_filter="$test"
        status=$?
        if [ "$status" -ne 0 ] || ! grep -qE '^\[  (SKIPPED|     OK) \] ' "$log"; then
            tail -40 "$log"
            fail "$test as uid $user: status $status"
        elif grep -q '^\[  SKIPPED \] ' "$log"; then
            skipped+=("$test")
            # GoogleTest prints the reason between "...: Skipped" and "[  SKIPPED ]".
            reason=$(awk '/^\[  SKIPPED \]/ { exit } seen { print } /: Skipped$/ { seen = 1 }' "$log")
            case "$reason" in
            "rows that need root, not run as uid $user: "?*) echo "  $test: $reason" ;;
            *) fail "$test was skipped as uid $user for another reason: '$reason'" ;;
            esac
        else
            passed=$((passed + 1))
        fi
    done
    echo "$name as uid $user: $passed passed"
    [ "$passed" -gt 0 ] || fail "$name: no test passed as uid $user"
done

expected=$(printf '%s\n' "${root_tests[@]}" | sort)
got=$([ ${#skipped[@]} -eq 0 ] || printf '%s\n' "${skipped[@]}" | sort)
[ "$got" = "$expected" ] ||
    fail "skipped as uid $user: [$(echo $got)], expected the tests that need root: [$(echo $expected)]"

[ "$failed" -eq 0 ] && echo passed
exit "$failed"
