#!/usr/bin/env bash
# Times `wendrix-strip --html-text` beside `w3m -dump` on the same generated
# page of 20 MB (Aozora Bunko-like text with a ruby reading every few words,
# code page 932, from make_texts.pl), in one run, and prints MB/s of input for
# both, by the clock and by the CPU time each used, and how many times faster
# wendrix-strip is. w3m is the peer only here: install it by hand (apt-get
# install w3m); CI needs no part of this.
#
#   bash bench/html_text.sh [program]
#
# Without a program it builds and uses the Release build in build-rel/.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-}
if [[ -z $program ]]; then
  cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDRIX_GUI=OFF \
    -DWENDRIX_TESTS=OFF >/dev/null
  cmake --build build-rel --target wendrix-strip >/dev/null
  program=build-rel/strip/wendrix-strip
fi
command -v w3m >/dev/null || { echo "w3m is needed for the peer's figure" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
perl bench/make_texts.pl big "$work/text.txt" "$work/page.html" 20
bytes=$(stat -c %s "$work/page.html")

# Seconds by the clock and of CPU (user + system) for one run of a command.
measure() {
  local out=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$out"
  read -r wall user system <"$work/time"
  echo "$wall $(echo "$user + $system" | bc)"
}

best() { # the fastest of three runs after a warm-up
  local best_wall=999999 best_cpu=999999
  "$@" >/dev/null
  for _ in 1 2 3; do
    read -r wall cpu < <(measure "$work/out" "$@")
    if (($(echo "$wall < $best_wall" | bc))); then best_wall=$wall; fi
    if (($(echo "$cpu < $best_cpu" | bc))); then best_cpu=$cpu; fi
  done
  echo "$best_wall $best_cpu"
}

read -r ours_wall ours_cpu < <(best "$program" --html-text "$work/page.html")
read -r w3m_wall w3m_cpu < <(best w3m -dump -T text/html -I Shift_JIS -O UTF-8 "$work/page.html")
rate() { echo "scale=1; $bytes / 1000000 / $1" | bc; }
printf 'page: %s bytes\n' "$bytes"
printf '%-28s %10s %10s\n' "" "MB/s clock" "MB/s CPU"
printf '%-28s %10s %10s\n' "wendrix-strip --html-text" "$(rate "$ours_wall")" "$(rate "$ours_cpu")"
printf '%-28s %10s %10s\n' "w3m -dump" "$(rate "$w3m_wall")" "$(rate "$w3m_cpu")"
printf 'wendrix-strip is %sx w3m by the clock, %sx by CPU time\n' \
  "$(echo "scale=1; $w3m_wall / $ours_wall" | bc)" "$(echo "scale=1; $w3m_cpu / $ours_cpu" | bc)"
