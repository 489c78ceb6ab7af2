#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly. Uses WINEPREFIX when it is set
# (scripts/test-windows.sh sets a fresh one), else a prefix in the temp folder.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/lumaris-wine-$(id -u)}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
