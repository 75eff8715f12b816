#!/bin/sh
# Start-up to the first drawn frame and peak memory: the panel's login page against a bare
# Qt Widgets window, side by side in one hyperfine run, on a virtual X display inside a desktop-like
# session (session bus with an unlocked Secret Service, as on a signed-in desktop).
#   cmake --build --preset dev --target bench_startup && bench/bench_startup.sh [build/dev]
# PLAIN=1 runs without the session: then the first keychain read has to start the Secret Service.
# Needs xvfb-run, hyperfine, GNU time (/usr/bin/time), dbus-run-session and gnome-keyring.
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
B=$(cd "${1:-build/dev}" && pwd)
BIN="$B/bench/bench_startup"
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
SESSION="$HERE/../tests/support/with-keyring"
[ -n "$PLAIN" ] && SESSION=""
xvfb-run -a -s "-screen 0 1600x1000x24" $SESSION sh -c "
  hyperfine -N --warmup 3 --runs 40 '$BIN --bare' '$BIN --panel'
  for mode in bare panel; do
    printf '%s: ' \$mode
    /usr/bin/time -v $BIN --\$mode 2>&1 | grep 'Maximum resident set size'
  done"
