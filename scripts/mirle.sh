#!/usr/bin/env bash
# Builds mirle on Debian 12 and runs it or its tests. Installs only the Debian
# packages that are missing, through sudo when not run as root.
#
#   scripts/mirle.sh run    install what is missing, build, start the program
#   scripts/mirle.sh test [--quick]
#                           install what is missing, check the format, build,
#                           run every test and clang-tidy (a plain build, an
#                           ASan+UBSan build, a ThreadSanitizer build of the
#                           toolkit-free core and a clang build that checks the
#                           lock annotations); --quick: the format check, the
#                           plain build, its tests and clang-tidy only
#   scripts/mirle.sh demo   install what is missing, build and start a local
#                           WebDAV server with sample files to try mirle with
#   scripts/mirle.sh fuzz [SECONDS]
#                           build the fuzz targets with clang and libFuzzer and
#                           run each for SECONDS (default 60); new inputs go to
#                           build/fuzz-new/<target>, failing ones to
#                           build/fuzz-findings/<target>
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc 2>/dev/null || echo 2)"

BUILD_PACKAGES=(g++ cmake ninja-build pkgconf libgtest-dev qt6-base-dev libneon27-dev libxml2-dev libssl-dev libproxy-dev)
RUN_PACKAGES=(fonts-noto-cjk xdg-utils qt6-translations-l10n)
TEST_PACKAGES=(apache2 apache2-utils openssl curl fonts-noto-cjk nginx libnginx-mod-http-dav-ext lighttpd
    lighttpd-mod-webdav rclone xvfb openbox xdotool x11-utils qt6-translations-l10n)
# The format check, clang-tidy and the clang build of the lock annotations.
TEST_PACKAGES+=(clang-format-14 clang-tidy-14 clang-14)
DEMO_PACKAGES=(apache2 apache2-utils openssl)
# Only the fuzz command needs these.
FUZZ_PACKAGES=(clang-14 libfuzzer-14-dev)
# The other WebDAV servers the tests run the main operations against.
TEST_PACKAGES+=(nginx libnginx-mod-http-dav-ext lighttpd lighttpd-mod-webdav rclone)

# shellcheck source=install_missing.sh
source "$ROOT/scripts/install_missing.sh"

# configure_and_build <build dir> [cmake options...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" --parallel "$JOBS"
}

run_tests() {
    local dir="$1"
    (cd "$dir" && ctest --output-on-failure --timeout 600 --parallel "$JOBS")
}

# The folders of the program itself, as a path pattern: the tests, benchmarks,
# tools and fuzz targets are not held to clang-tidy.
PRODUCTION_DIRS="app|cli|log|openfiles|panes|platform|transfer|ui|update|webdav|widgets"

check_format() {
    echo "== clang-format =="
    # --Werror makes any file that clang-format would change a failure.
    (cd "$ROOT" && git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror)
}

# run_clang_tidy <build dir>: the bugprone checks of .clang-tidy over every
# production source in the build's compile_commands.json; any finding fails.
# The lock annotations are checked here too, as clang compiles them.
run_clang_tidy() {
    local dir="$1"
    echo "== clang-tidy =="
    # GCC's warning options in the compile commands are unknown to clang.
    run-clang-tidy-14 -quiet -j "$JOBS" -p "$dir" \
        -clang-tidy-binary "$(command -v clang-tidy-14)" \
        -header-filter "^$ROOT/($PRODUCTION_DIRS)/" \
        -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wthread-safety \
        "^$ROOT/($PRODUCTION_DIRS)/" >"$dir/clang-tidy.log" 2>&1 || {
        grep -E -A3 '(warning|error): ' "$dir/clang-tidy.log" >&2 || cat "$dir/clang-tidy.log" >&2
        echo "clang-tidy found the above (all of it in $dir/clang-tidy.log)" >&2
        return 1
    }
}

case "${1:-}" in
run)
    install_missing "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"
    configure_and_build "$ROOT/build/release" -DMIRLE_BUILD_TESTS=OFF
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        echo "Built $ROOT/build/release/mirle, but there is no desktop to show it on" >&2
        echo "(neither DISPLAY nor WAYLAND_DISPLAY is set): run this from a terminal" >&2
        echo "of a desktop session." >&2
        exit 1
    fi
    exec "$ROOT/build/release/mirle"
    ;;
demo)
    install_missing "${BUILD_PACKAGES[@]}" "${DEMO_PACKAGES[@]}"
    # Only the server is built; it needs neither Qt nor the core.
    cmake -S "$ROOT" -B "$ROOT/build/demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$ROOT/build/demo" --parallel "$JOBS" --target mirle-demo-server
    exec "$ROOT/build/demo/mirle-demo-server"
    ;;
test)
    quick=0
    case "${2:-}" in
    "") ;;
    --quick) quick=1 ;;
    *)
        echo "usage: $0 test [--quick]" >&2
        exit 2
        ;;
    esac
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    check_format
    # Widget tests draw offscreen; there is no display in CI.
    export QT_QPA_PLATFORM=offscreen
    echo "== plain build =="
    configure_and_build "$ROOT/build/test-plain" -DMIRLE_WERROR=ON
    run_tests "$ROOT/build/test-plain"
    run_clang_tidy "$ROOT/build/test-plain"
    if [ "$quick" -eq 1 ]; then
        exit 0
    fi
    echo "== ASan+UBSan build =="
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    configure_and_build "$ROOT/build/test-asan" -DMIRLE_WERROR=ON -DMIRLE_SANITIZE=address \
        -DCMAKE_BUILD_TYPE=Debug
    run_tests "$ROOT/build/test-asan"
    echo "== TSan build =="
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    configure_and_build "$ROOT/build/test-tsan" -DMIRLE_WERROR=ON -DMIRLE_SANITIZE=thread \
        -DMIRLE_BUILD_GUI=OFF -DCMAKE_BUILD_TYPE=Debug
    run_tests "$ROOT/build/test-tsan"
    echo "== clang build: lock annotations =="
    # Compiles the libraries only (no tests, no optimisation): clang fails on
    # a guarded member used without its lock.
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    CXX=clang++-14 cmake -S "$ROOT" -B "$ROOT/build/test-clang" -G Ninja -DCMAKE_BUILD_TYPE= \
        -DMIRLE_BUILD_TESTS=OFF "${launcher[@]}"
    cmake --build "$ROOT/build/test-clang" --parallel "$JOBS" --target mirle_core mirle_gui
    ;;
fuzz)
    seconds="${2:-60}"
    install_missing "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
    # The targets need only the toolkit-free core: no Qt, no tests.
    CC=clang-14 CXX=clang++-14 configure_and_build "$ROOT/build/fuzz" -DMIRLE_FUZZ=ON \
        -DMIRLE_BUILD_GUI=OFF -DMIRLE_BUILD_TESTS=OFF
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Scratch files of the targets, in memory where possible.
    scratch="$(mktemp -d /dev/shm/mirle-fuzz.XXXXXX 2>/dev/null || mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    export TMPDIR="$scratch"
    failed=0
    for fuzzer in "$ROOT"/build/fuzz/fuzz/fuzz_*; do
        name="$(basename "$fuzzer")"
        name="${name#fuzz_}"
        new="$ROOT/build/fuzz-new/$name"
        findings="$ROOT/build/fuzz-findings/$name"
        mkdir -p "$new" "$findings"
        echo "== $name: ${seconds}s =="
        # The committed corpus is read, never written: libFuzzer writes new
        # inputs only to the first folder given.
        if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$findings/" "$new" "$ROOT/fuzz/corpus/$name"; then
            echo "$name: failing input in $findings" >&2
            failed=1
        fi
    done
    exit "$failed"
    ;;
*)
    echo "usage: $0 run|test [--quick]|demo|fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
