#!/usr/bin/env bash
# What the progress line costs: wendrix-strip on a folder of small texts (-d)
# and on one large text (-o), each with its standard error on a terminal
# (script(1) gives it one, so that the line can be drawn) beside the same
# command with standard error on /dev/null (no line). Both go through
# script(1), so that they differ only in where standard error goes, and the
# runs are interleaved one by one, so that a change in the machine's load
# meets every command alike. WENDRIX_STRIP_BEFORE=PATH times a second
# wendrix-strip the same way in the same rounds. One run of each on the
# terminal is kept, to count the lines it drew.
#
#   bash bench/strip_progress.sh [TEXTS] [MEGABYTES] [ROUNDS]   (20000, 300, 15)
#
# It builds a Release wendrix-strip in build-strip-bench/ (or takes the one
# named by WENDRIX_STRIP), keeps the texts in a temporary folder
# (WENDRIX_BENCH_DIR to choose it), and runs with -j ${JOBS:-2}. Pin it as
# the other benches: taskset -c 12-13 bash bench/strip_progress.sh
set -euo pipefail
cd "$(dirname "$0")/.."

count=${1:-20000}
megabytes=${2:-300}
rounds=${3:-15}
jobs=${JOBS:-2}
strip=${WENDRIX_STRIP:-}
if [[ -z $strip ]]; then
    cmake -S . -B build-strip-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDRIX_GUI=OFF \
        -DWENDRIX_TESTS=OFF -DWENDRIX_BENCH=OFF >/dev/null
    cmake --build build-strip-bench --target wendrix-strip >/dev/null
    strip=$PWD/build-strip-bench/strip/wendrix-strip
fi
programs=("$strip")
[[ -n ${WENDRIX_STRIP_BEFORE:-} ]] && programs+=("$WENDRIX_STRIP_BEFORE")
work=${WENDRIX_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
echo "Generating the texts in $work ..." >&2
[[ -f $work/big.txt ]] || perl bench/make_texts.pl big "$work/big.txt" "$work/big.html" "$megabytes"
[[ -d $work/small ]] || perl bench/make_texts.pl folder "$work/small" "$count" 1 10
cd "$work"
export LC_ALL=C
rm -f times-*

# One run: the seconds it took go to times-NAME. The program's standard
# error is the terminal script(1) made, or /dev/null.
time_one() { # name, program, terminal|quiet, small|big
    local arguments="--ruby -q -j $jobs -d out small"
    [[ $4 == big ]] && arguments="--ruby -q -j $jobs -o out.txt big.txt"
    local error='2>&4'
    [[ $3 == quiet ]] && error='2>/dev/null'
    rm -rf out out.txt
    script -qefc "bash -c 'TIMEFORMAT=%3R; { time $2 $arguments $error; } 4>&2 2>>times-$1'" \
        /dev/null >/dev/null
}

echo "Timing $rounds rounds ..." >&2
for round in $(seq 0 "$rounds"); do
    for p in "${!programs[@]}"; do
        for input in small big; do
            for where in terminal quiet; do
                time_one "$p-$input-$where" "${programs[$p]}" "$where" "$input"
            done
        done
    done
    # The first round only warms the page cache.
    [[ $round == 0 ]] && rm -f times-*
done
rm -rf out out.txt
script -qefc "$strip --ruby -q -j $jobs -d out small" /dev/null >small-terminal.out
rm -rf out
script -qefc "$strip --ruby -q -j $jobs -o out.txt big.txt" /dev/null >big-terminal.out
rm -rf out.txt

perl -e '
    my ($count, $bytes, $rounds, @programs) = @ARGV;
    sub figures {
        open my $fh, "<", "times-$_[0]" or return "-";
        my @t = sort { $a <=> $b } map { chomp; $_ } <$fh>;
        my $sum = 0;
        $sum += $_ for @t;
        return sprintf "%.3f s, mean %.3f (%.3f-%.3f)", $t[int(@t / 2)], $sum / @t, $t[0], $t[-1];
    }
    sub lines {
        open my $fh, "<", $_[0] or return 0;
        local $/;
        my $text = <$fh>;
        return scalar(() = $text =~ /\r\[|\r[0-9.]+ MB read/g);
    }
    printf "median of %d interleaved runs, mean (min-max)\n", $rounds;
    printf "%-26s %-36s %-36s\n", "", "standard error on a terminal", "standard error on /dev/null";
    for my $p (0 .. $#programs) {
        print "$programs[$p]\n";
        for my $row (["  $count small texts, -d", "small"],
                     [sprintf("  one %.0f MB text, -o", $bytes / 1e6), "big"]) {
            my ($label, $key) = @$row;
            printf "%-26s %-36s %-36s\n", $label, figures("$p-$key-terminal"),
                figures("$p-$key-quiet");
        }
    }
    printf "\nLines drawn in one run on the terminal: %d (small texts), %d (large text).\n",
        lines("small-terminal.out"), lines("big-terminal.out");
' "$count" "$(stat -c %s big.txt)" "$rounds" "${programs[@]}"
