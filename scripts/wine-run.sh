#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly. Uses WINEPREFIX when it is set
# (scripts/test-windows.sh sets a fresh one), else a prefix in the temp folder.
#
# Wine runs with the address space laid out without randomisation. This Wine
# has no preloader to reserve the addresses Windows programs need before
# anything else takes them, so with randomisation its loader's heap now and
# then lands on the page of the shared user data (0x7ffe0000), and Wine then
# ends at once with code 1 before the program starts. Its children (the
# programs the tests start) inherit the layout.
#
# When Wine itself cannot start the program, the run ends with "Wine could
# not start PROGRAM: REASON" on stderr, so that a start failure is never taken
# for the program's own failure; Wine's own errors of the address space are
# kept on for that reason.
set -euo pipefail
export WINEDEBUG="${WINEDEBUG:--all,err+virtual}"
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/lumaris-wine-$(id -u)}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

program=$1
errors="$(mktemp "${TMPDIR:-/tmp}/lumaris-wine-run.XXXXXX")"
trap 'rm -f "$errors"' EXIT
set +e
# Wine's stderr is copied on its way, its stdout goes straight through.
{ setarch "$(uname -m)" --addr-no-randomize wine "$@" 2>&1 >&3 3>&- | tee "$errors" >&2; } 3>&1
status=${PIPESTATUS[0]}
set -e
# Wine's loader says "wine: ..." when it cannot go on (a crash of the program
# is reported as "wine: Unhandled ..."); an error of the address space while
# the process is made is the other way it ends before the program.
if [ "$status" -ne 0 ]; then
    reason=$(grep -v '^wine: Unhandled' "$errors" | grep -m 1 -E '^(wine: |([0-9a-f]+:)?err:virtual:)' || true)
    if [ -n "$reason" ]; then
        echo "Wine could not start $program: ${reason#*wine: }" >&2
    fi
fi
exit "$status"
