#!/usr/bin/env bash
# Start-up as a whole process, paired: the program from exec to its login window painted, against the bare
# Qt program (bench/startup_bare.cpp: a maximized main window, a login dialog, the raw-keyed open of the same
# file and the first reads), under Xvfb. Both are ended by the same preloaded library at the first paint of
# the window frmLogin (bench/paintexit.cpp), so the figure holds the dynamic linking, Qt's own start, the
# key, the reads, building and painting, as an operator waits for them. The runs alternate program, bare,
# program…, after one warm-up each; the ratio is taken pair by pair, so that it holds while a shared
# machine's speed drifts. Prints each side's wall milliseconds and the ratio program / bare as min, median
# and max (and each side's peak memory when /usr/bin/time is there).
# Usage: bench/startup_pair.sh [pairs]   (15 by default; BUILD=<build folder>, build/ by default;
#        TALLYVANE=<executable> times another program than the build's)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-15}
build=${BUILD:-build}
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(startup_bare tv_paintexit)
[ -n "${TALLYVANE:-}" ] || targets+=(tallyvane)
cmake --build "$build" --target "${targets[@]}" >/dev/null
bin=${TALLYVANE:-$PWD/$build/src/app/tallyvane}
bare=$PWD/$build/bench/startup_bare
preload=$PWD/$build/bench/libtv_paintexit.so

work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# A home of its own: settings, the database and its key file are made afresh; no desktop keyring, so the
# key is kept in the key file, where the bare program reads it too.
export HOME=$work XDG_CONFIG_HOME=$work/.config XDG_DATA_HOME=$work/.local/share XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
export LC_ALL=C.UTF-8 LANG=zh_CN.UTF-8

display=99
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
export DISPLAY=:$display
Xvfb "$DISPLAY" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.2; done
[ -e /tmp/.X11-unix/X$display ] || { echo "Xvfb did not start" >&2; exit 1; }

export TV_PAINT_EXIT_WINDOW=frmLogin
# The library is preloaded into the timed program alone (env is the last exec before it), not into the
# helpers around it.
run() { timeout 60 env LD_PRELOAD="$preload" "$@" >>"$work/out.log" 2>&1; }
# The first start writes the demo database under a new raw key of its own and the settings naming it.
run "$bin" --install-demo || { echo "the program did not reach its login window:" >&2; cat "$work/out.log" >&2; exit 1; }
keyfile=$(find "$XDG_CONFIG_HOME/Quillmere/keys" -name '*.key' | head -n 1)
db=$(sed -n 's/^file=//p' "$keyfile")
grep -q "^key=x'[0-9a-fA-F]\{64\}'$" "$keyfile" || { echo "the database's key is not a raw key" >&2; exit 1; }
[ -f "$db" ] || { echo "no database at $db" >&2; exit 1; }
run "$bare" "$db" "$keyfile" || { echo "the bare program did not reach its dialog:" >&2; cat "$work/out.log" >&2; exit 1; }

# Wall milliseconds of one run (and its peak memory in kB into $work/peak when /usr/bin/time is there).
timed() {
  local t0 t1
  t0=$(date +%s%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M -o "$work/peak" timeout 60 env LD_PRELOAD="$preload" "$@" >>"$work/out.log" 2>&1
  else
    run "$@"
  fi
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}
for i in $(seq "$pairs"); do
  a=$(timed "$bin"); am=$(cat "$work/peak" 2>/dev/null || echo 0)
  b=$(timed "$bare" "$db" "$keyfile"); bm=$(cat "$work/peak" 2>/dev/null || echo 0)
  echo "$a $b $am $bm" >>"$work/pairs"
done

stats() {  # min median max of one column, in the given scale
  awk -v c="$1" -v s="$2" '{print $c / s}' "$work/pairs" | sort -g |
    awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f / %.2f / %.2f", v[1], m, v[NR]}'
}
awk '{print $1 / $2}' "$work/pairs" >"$work/ratios"
echo "start-up to the login window painted, $pairs pairs (min / median / max)"
echo "  program ms:      $(stats 1 1000)"
echo "  bare ms:         $(stats 2 1000)"
echo "  ratio:           $(sort -g "$work/ratios" | awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f / %.2f / %.2f", v[1], m, v[NR]}')"
if [ -x /usr/bin/time ]; then
  echo "  program peak MiB: $(stats 3 1024)"
  echo "  bare peak MiB:    $(stats 4 1024)"
fi
