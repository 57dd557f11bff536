#!/usr/bin/env bash
# What the progress line costs: wendrix-strip on a folder of small texts (-d)
# and on one large text (-o), each with its standard error on a terminal
# (script(1) gives it one, so that the line is drawn) beside the same command
# with standard error on /dev/null (no line), in the same run. Both go through
# script(1), so that they differ only in where standard error goes. One run
# of each on the terminal is kept, to count the lines it drew.
#
#   bash bench/strip_progress.sh [TEXTS] [MEGABYTES]   (default 20000 and 300)
#
# It builds a Release wendrix-strip in build-strip-bench/ (or takes the one
# named by WENDRIX_STRIP), keeps the texts in a temporary folder
# (WENDRIX_BENCH_DIR to choose it), runs with -j ${JOBS:-2} and needs
# hyperfine. Pin it as the other benches: taskset -c 12-13 bash bench/...
set -euo pipefail
cd "$(dirname "$0")/.."

count=${1:-20000}
megabytes=${2:-300}
jobs=${JOBS:-2}
strip=${WENDRIX_STRIP:-}
if [[ -z $strip ]]; then
    cmake -S . -B build-strip-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDRIX_GUI=OFF \
        -DWENDRIX_TESTS=OFF -DWENDRIX_BENCH=OFF >/dev/null
    cmake --build build-strip-bench --target wendrix-strip >/dev/null
    strip=$PWD/build-strip-bench/strip/wendrix-strip
fi
work=${WENDRIX_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
echo "Generating the texts in $work ..." >&2
[[ -f $work/big.txt ]] || perl bench/make_texts.pl big "$work/big.txt" "$work/big.html" "$megabytes"
[[ -d $work/small ]] || perl bench/make_texts.pl folder "$work/small" "$count" 1 10
cd "$work"
export LC_ALL=C

small="$strip --ruby -q -j $jobs -d out small"
big="$strip --ruby -q -j $jobs -o out.txt big.txt"
terminal() { # the command with standard error on a terminal
    echo "script -qefc '$1' /dev/null >/dev/null"
}
quiet() { # the same with standard error on /dev/null
    echo "script -qefc '$1 2>/dev/null' /dev/null >/dev/null"
}
run() { # name, runs, command
    hyperfine --style none --warmup 1 --runs "$2" --prepare 'rm -rf out out.txt' \
        --export-json "$1.json" --shell bash "$3" >/dev/null
}

echo "Timing ..." >&2
rounds=5
for round in $(seq $rounds); do
    # Alternated in short rounds, so that a change in the machine's load
    # meets both.
    run small-terminal-$round 3 "$(terminal "$small")"
    run small-quiet-$round 3 "$(quiet "$small")"
    run big-terminal-$round 3 "$(terminal "$big")"
    run big-quiet-$round 3 "$(quiet "$big")"
done
rm -rf out out.txt
script -qefc "$small" /dev/null >small-terminal.out
rm -rf out
script -qefc "$big" /dev/null >big-terminal.out
rm -rf out.txt

perl -MJSON::PP -e '
    my ($count, $bytes, $rounds) = @ARGV;
    sub times_of {
        my @all;
        for my $round (1 .. $rounds) {
            open my $fh, "<", "$_[0]-$round.json" or die;
            local $/;
            push @all, @{decode_json(<$fh>)->{results}[0]{times}};
        }
        @all = sort { $a <=> $b } @all;
        return ($all[int(@all / 2)], $all[0], $all[-1]);
    }
    sub lines {
        open my $fh, "<", $_[0] or return 0;
        local $/;
        my $text = <$fh>;
        return scalar(() = $text =~ /\r\[|\r[0-9.]+ MB read/g);
    }
    printf "%-34s %-26s %-26s\n", sprintf("median (min-max) of %d runs", 3 * $rounds),
        "standard error on a terminal",
        "standard error on /dev/null";
    for my $row (["$count small texts, -d", "small"], [sprintf("one %.0f MB text, -o", $bytes / 1e6), "big"]) {
        my ($label, $key) = @$row;
        printf "%-34s %-26s %-26s\n", $label,
            sprintf("%.3f s (%.3f-%.3f)", times_of("$key-terminal")),
            sprintf("%.3f s (%.3f-%.3f)", times_of("$key-quiet"));
    }
    printf "\nLines drawn in one run on the terminal: %d (small texts), %d (large text).\n",
        lines("small-terminal.out"), lines("big-terminal.out");
' "$count" "$(stat -c %s big.txt)" "$rounds"
