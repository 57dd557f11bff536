#!/usr/bin/env bash
# Times wendrix-strip beside sed and perl one-liners doing the two strips, on
# one 100 MB text (and a 100 MB HTML page) written to a file, to a pipe, to
# /dev/null and from a pipe to a pipe; on texts of 50 MB and 100 MB with one
# mark left open that nothing closes and on texts of one line of 50 MB and
# 100 MB with no line break (in both the time should double, not grow by four);
# and on a folder of generated texts of 10 KB to 500 KB; and prints the figures
# side by side.
#
#   bash bench/strip_vs_sed.sh [FOLDER_COUNT]      (default 10000 texts)
#   taskset -c 12-13 bash bench/strip_vs_sed.sh 2000   (pinned to two cores)
#
# It builds a Release wendrix-strip in build-strip-bench/ (or takes the one
# named by WENDRIX_STRIP). WENDRIX_STRIP_BEFORE names a second wendrix-strip
# (an older build, say) that is timed in the same run, on the same texts, so
# that before and after stand side by side. Every wendrix-strip run is given
# -j JOBS: WENDRIX_BENCH_JOBS, or the cores this script may run on (nproc,
# which counts what taskset allows). It keeps the generated texts in a
# temporary folder (WENDRIX_BENCH_DIR to choose it) and needs hyperfine. The
# page cache is warm: every command runs once before it is timed, and its
# outputs are removed before every run, as in a fresh conversion.
set -euo pipefail
cd "$(dirname "$0")/.."

count=${1:-10000}
strip=${WENDRIX_STRIP:-}
if [[ -z $strip ]]; then
    cmake -S . -B build-strip-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDRIX_GUI=OFF \
        -DWENDRIX_TESTS=OFF -DWENDRIX_BENCH=OFF >/dev/null
    cmake --build build-strip-bench --target wendrix-strip >/dev/null
    strip=$PWD/build-strip-bench/strip/wendrix-strip
fi
before=${WENDRIX_STRIP_BEFORE:-}
jobs=${WENDRIX_BENCH_JOBS:-$(nproc)}
work=${WENDRIX_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
echo "Generating the texts in $work ..." >&2
[[ -f $work/big.txt ]] || perl bench/make_texts.pl big "$work/big.txt" "$work/big.html" 100
for mb in 50 100; do
    [[ -f $work/open$mb.txt ]] ||
        perl bench/make_texts.pl open "$work/open$mb.txt" "$work/open$mb.html" "$mb"
done
for mb in 50 100; do
    [[ -f $work/line$mb.txt ]] || perl bench/make_texts.pl line "$work/line$mb.txt" "$mb"
done
[[ -d $work/lib ]] || perl bench/make_texts.pl folder "$work/lib" "$count" 10 500
cd "$work"
export LC_ALL=C
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# The one-liners work on bytes (LC_ALL=C): a reading is 0x81 0x73 ... 0x81 0x74
# in code page 932. They are line by line, so a reading or a tag across a line
# break stays, and they do not know where a double-byte character starts; they
# are here for speed, not as equals.
ruby_sed='sed -e "s/\x81\x73[^\x81]*\x81\x74//g"'
html_sed='sed -e "s/<[^>]*>//g"'
ruby_perl='perl -pe "s/\x81\x73.*?\x81\x74//g"'
html_perl='perl -pe "s/<[^>]*>//g"'
in_place() { # one process for the whole folder, on a copy made first
    echo "cp -r lib/. out/ && $1 -i out/*.txt"
}

run() { # name, runs, command
    hyperfine --style none --warmup 1 --runs "$2" --prepare 'rm -rf out out.txt; mkdir out' \
        --export-json "$1.json" --shell bash "$3" >/dev/null
}

# A command that reads INPUT and writes its result in one of four ways:
# `reads` is the command reading INPUT itself, `filter` the same reading its
# standard input (sed, or wendrix-strip with no FILE).
outputs=(file pipe null piped)
shaped() { # output, reads, filter, input
    case $1 in
    file) echo "$2 > out.txt" ;;
    pipe) echo "$2 | cat >/dev/null" ;;
    null) echo "$2 >/dev/null" ;;
    piped) echo "cat $4 | $3 | cat >/dev/null" ;;
    esac
}
# wendrix-strip writes a file with -o, as a user would.
strip_shaped() { # output, program, strip option, input
    if [[ $1 == file ]]; then
        echo "$2 $3 -j $jobs -o out.txt $4"
    else
        shaped "$1" "$2 $3 -j $jobs $4" "$2 $3 -j $jobs" "$4"
    fi
}

programs=(strip)
[[ -n $before ]] && programs+=(before)
program_path() { [[ $1 == strip ]] && echo "$strip" || echo "$before"; }

echo "Timing ..." >&2
for kind in ruby html; do
    input=big.txt
    [[ $kind == html ]] && input=big.html
    sed_command=$ruby_sed
    perl_command=$ruby_perl
    [[ $kind == html ]] && sed_command=$html_sed && perl_command=$html_perl
    for output in "${outputs[@]}"; do
        for program in "${programs[@]}"; do
            run "big-$kind-$output-$program" 10 \
                "$(strip_shaped "$output" "$(program_path "$program")" "--$kind" "$input")"
        done
        run "big-$kind-$output-sed" 3 \
            "$(shaped "$output" "$sed_command $input" "$sed_command" "$input")"
    done
    run "big-$kind-file-perl" 3 "$(shaped file "$perl_command $input" "" "$input")"
    for mb in 50 100; do
        for program in "${programs[@]}"; do
            runs=5
            [[ $program == before ]] && runs=3
            run "open-$kind-$mb-$program" "$runs" \
                "$(program_path "$program") --$kind -q -j $jobs -o out.txt open$mb.${input##*.}"
        done
        run "open-$kind-$mb-sed" 3 "$sed_command open$mb.${input##*.} > out.txt"
    done
done
for mb in 50 100; do
    for program in "${programs[@]}"; do
        run "line-$mb-$program" 3 "$(program_path "$program") --ruby -j $jobs -o out.txt line$mb.txt"
    done
    run "line-$mb-sed" 3 "$ruby_sed line$mb.txt > out.txt"
done
for kind in ruby html; do
    for program in "${programs[@]}"; do
        path=$(program_path "$program")
        run "lib-$kind-${program}1" 3 "$path --$kind -q -j 1 -d out lib"
        run "lib-$kind-$program" 3 "$path --$kind -q -j $jobs -d out lib"
    done
done
run lib-ruby-sed 1 "$(in_place "$ruby_sed")"
run lib-ruby-perl 1 "$(in_place "$ruby_perl")"
run lib-html-sed 1 "$(in_place "$html_sed")"
run lib-html-perl 1 "$(in_place "$html_perl")"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

perl -MJSON::PP -e '
    my ($big, $html, $lib, $count, $jobs, $strip, $before, $loadBefore, $loadAfter, $cpus) = @ARGV;
    my @programs = ("strip", $before ? ("before") : ());
    my %name = (strip => "wendrix-strip", before => "before", sed => "sed", perl => "perl");
    sub median {
        my ($name) = @_;
        open my $fh, "<", "$name.json" or return undef;
        local $/;
        return decode_json(<$fh>)->{results}[0]{median};
    }
    sub cell {
        my ($name, $bytes) = @_;
        my $m = median($name);
        return "-" unless defined $m;
        return sprintf "%7.3f s %6.0f MB/s", $m, $bytes / 1e6 / $m;
    }
    sub seconds {
        my $m = median($_[0]);
        return defined $m ? sprintf("%.3f s", $m) : "-";
    }
    sub ratio {
        my ($a, $b) = (median($_[0]), median($_[1]));
        return defined $a && defined $b ? sprintf("%.2f", $b / $a) : "-";
    }
    my %shown = (file => "to a file", pipe => "| cat >/dev/null", null => ">/dev/null",
                 piped => "cat | ... | cat");
    printf "median of runs, MB/s of input; wendrix-strip -j %d (-o FILE for a file)\n\n", $jobs;
    printf "%-32s %-21s %-21s\n", "", "100 MB text, ruby", "100 MB page, html";
    for my $output (qw(file pipe null piped)) {
        for my $program (@programs, "sed", "perl") {
            next if $program eq "perl" && $output ne "file";
            printf "%-32s %-21s %-21s\n", "$shown{$output}: $name{$program}",
                cell("big-ruby-$output-$program", $big), cell("big-html-$output-$program", $html);
        }
    }
    printf "\none mark never closed, to a file; 100 MB / 50 MB is 2 when the time is linear\n";
    printf "%-32s %-9s %-9s %-7s %-9s %-9s %-7s\n", "", "ruby 50", "ruby 100", "x", "html 50",
        "html 100", "x";
    for my $program (@programs, "sed") {
        printf "%-32s %-9s %-9s %-7s %-9s %-9s %-7s\n", $name{$program},
            map { (seconds("open-$_-50-$program"), seconds("open-$_-100-$program"),
                   ratio("open-$_-50-$program", "open-$_-100-$program")) } qw(ruby html);
    }
    printf "\none line with no break, ruby, to a file; 100 MB / 50 MB is 2 when the time is linear\n";
    printf "%-32s %-9s %-9s %-7s\n", "", "50 MB", "100 MB", "x";
    for my $program (@programs, "sed") {
        printf "%-32s %-9s %-9s %-7s\n", $name{$program}, seconds("line-50-$program"),
            seconds("line-100-$program"), ratio("line-50-$program", "line-100-$program");
    }
    printf "\n%-32s %-21s %-21s\n", "", sprintf("%d texts, ruby", $count),
        sprintf("%d texts, html", $count);
    for my $row ((map { (["$name{$_} -j 1", "${_}1"], ["$name{$_} -j $jobs", $_]) } @programs),
                 ["sed", "sed"], ["perl", "perl"]) {
        my ($label, $key) = @$row;
        printf "%-32s %-21s %-21s\n", $label, cell("lib-ruby-$key", $lib),
            cell("lib-html-$key", $lib);
    }
    printf "\n100 MB text %d bytes, page %d bytes; folder %d bytes in %d texts.\n",
        $big, $html, $lib, $count;
    printf "wendrix-strip: %s\n", $strip;
    printf "before: %s\n", $before if $before;
    printf "%d cores allowed; load average %s at the start, %s at the end.\n", $cpus,
        $loadBefore, $loadAfter;
' "$(stat -c %s big.txt)" "$(stat -c %s big.html)" "$(du -sb lib | cut -f1)" "$count" "$jobs" \
    "$strip" "$before" "$load_before" "$load_after" "$(nproc)"
