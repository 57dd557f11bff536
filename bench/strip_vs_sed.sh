#!/usr/bin/env bash
# Times wendrix-strip beside sed and perl one-liners doing the two strips, on
# one 100 MB text (and a 100 MB HTML page) from file to file, and on a folder
# of generated texts of 10 KB to 500 KB, and prints the figures side by side.
#
#   bash bench/strip_vs_sed.sh [FOLDER_COUNT]      (default 10000 texts)
#
# It builds a Release wendrix-strip in build-strip-bench/ (or takes the one
# named by WENDRIX_STRIP), keeps the generated texts in a temporary folder
# (WENDRIX_BENCH_DIR to choose it) and needs hyperfine. The page cache is warm:
# every command runs once before it is timed, and its outputs are removed
# before every run, as in a fresh conversion.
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
work=${WENDRIX_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work"
echo "Generating the texts in $work ..." >&2
[[ -f $work/big.txt ]] || perl bench/make_texts.pl big "$work/big.txt" "$work/big.html" 100
[[ -d $work/lib ]] || perl bench/make_texts.pl folder "$work/lib" "$count" 10 500
cd "$work"
big_bytes=$(stat -c %s big.txt)
html_bytes=$(stat -c %s big.html)
lib_bytes=$(du -sb lib | cut -f1)
cores=$(nproc)
export LC_ALL=C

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

echo "Timing ..." >&2
run big-ruby-strip 10 "$strip --ruby -o out.txt big.txt"
run big-ruby-sed 3 "$ruby_sed big.txt > out.txt"
run big-ruby-perl 3 "$ruby_perl big.txt > out.txt"
run big-html-strip 10 "$strip --html -o out.txt big.html"
run big-html-sed 3 "$html_sed big.html > out.txt"
run big-html-perl 3 "$html_perl big.html > out.txt"
run lib-ruby-strip1 3 "$strip --ruby -q -j 1 -d out lib"
run lib-ruby-strip 3 "$strip --ruby -q -d out lib"
run lib-ruby-sed 1 "$(in_place "$ruby_sed")"
run lib-ruby-perl 1 "$(in_place "$ruby_perl")"
run lib-html-strip1 3 "$strip --html -q -j 1 -d out lib"
run lib-html-strip 3 "$strip --html -q -d out lib"
run lib-html-sed 1 "$(in_place "$html_sed")"
run lib-html-perl 1 "$(in_place "$html_perl")"

perl -MJSON::PP -e '
    my ($big, $html, $lib, $count, $cores) = @ARGV;
    sub cell {
        my ($name, $bytes) = @_;
        open my $fh, "<", "$name.json" or return "-";
        local $/;
        my $r = decode_json(<$fh>)->{results}[0];
        return sprintf "%7.3f s %6.0f MB/s", $r->{median}, $bytes / 1e6 / $r->{median};
    }
    printf "%-24s %-21s %-21s %-21s %-21s\n", "median of runs",
        sprintf("100 MB text, ruby"), sprintf("100 MB page, html"),
        sprintf("%d texts, ruby", $count), sprintf("%d texts, html", $count);
    for my $row (["wendrix-strip -j 1", "strip1"], ["wendrix-strip -j $cores", "strip"],
                 ["sed", "sed"], ["perl", "perl"]) {
        my ($label, $key) = @$row;
        my $bigKey = $key eq "strip1" ? "strip" : $key;
        printf "%-24s %-21s %-21s %-21s %-21s\n", $label,
            $key eq "strip1" ? "" : cell("big-ruby-$bigKey", $big),
            $key eq "strip1" ? "" : cell("big-html-$bigKey", $html),
            cell("lib-ruby-$key", $lib), cell("lib-html-$key", $lib);
    }
    printf "\n100 MB text %d bytes, page %d bytes; folder %d bytes in %d texts.\n",
        $big, $html, $lib, $count;
' "$big_bytes" "$html_bytes" "$lib_bytes" "$count" "$cores"
