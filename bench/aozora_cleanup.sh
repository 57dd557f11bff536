#!/usr/bin/env bash
# Times `wendrix-strip --aozora` and `--aozora --body` from a file to a file
# on 100 MB of generated Aozora Bunko text with readings, markers, notes, gaiji
# notes and accents, at typical and at dense notation (the densities of
# conversion_bench), in code page 932 (written as UTF-8, the command's default)
# and in UTF-8.
#
#   bash bench/aozora_cleanup.sh [program [option...]]
#   JOBS=2 taskset -c 12-13 bash bench/aozora_cleanup.sh
#
# Options after the program go to every wendrix-strip run. JOBS, when set, is
# passed as -j (without it the program takes one job a core the run may use,
# which a taskset sets). KEEP=DIR keeps the generated texts in DIR, and takes
# them from there when they are there (for profiling).
#
# A peer, aozora2's `strip` (built by ../shared/tools/build-aozora2.sh), runs
# beside it on the same code page 932 texts when AOZORA2 names it or it lies
# at build-aozora2/target/release/aozora2; its line says how many times
# faster wendrix-strip is by the clock. The --body line says how many times
# the time of --aozora alone it takes.
#
# Without a program it builds and uses the Release build in build-rel/. Needs
# python3 and hyperfine. Prints MB/s of input for each text, from the mean of
# five runs after one warm-up (page cache warm), by the clock and by the CPU
# time the program used (user and system), which a busy machine leaves fairer,
# and the load average before and after.
# Each run writes a new file, as strip_vs_sed.sh does: replacing the last
# run's 150 MB output would add what ext4 spends on a rename over a file
# (dropping the old one and starting to write the new one out), 40 ms here.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-}
options=("${@:2}")
if [[ -n ${JOBS:-} ]]; then options+=(-j "$JOBS"); fi
if [[ -z $program ]]; then
  cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDRIX_GUI=OFF \
    -DWENDRIX_TESTS=OFF >/dev/null
  cmake --build build-rel --target wendrix-strip >/dev/null
  program=build-rel/strip/wendrix-strip
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
texts=${KEEP:-$work}
mkdir -p "$texts"

[[ -f $texts/typical.utf8.txt ]] || python3 - "$texts" <<'EOF'
import random, sys
work = sys.argv[1]
words = ["漢字", "です", "人間", "あり", "表現", "、", "の", "を"]
readings = ["《かんじ》", "《にんげん》", "《ひょうげん》"]
notes = ["［＃「表現」に傍点］", "［＃５字下げ］", "［＃二］", "［＃（ノ）］",
         "［＃「※［＃「てへん＋劣」、第3水準1-84-77］」は太字］"]
gaiji = ["※［＃「てへん＋劣」、第3水準1-84-77］", "※［＃二の字点、1-2-22］",
         "※［＃「口＋世」、U+546D、ページ数-行数］", "※［＃ローマ数字1、1-13-21］"]
# Sentences between readings, notes, gaiji notes and accents.
densities = {"typical": (2, 8, 40, 400), "dense": (1, 3, 6, 40)}
for name, (reading, note, glyph, accent) in densities.items():
    rng = random.Random(213)
    every = lambda n: rng.randrange(n) == 0
    parts = ["題名\r\n著者\r\n\r\n-------\r\n《》：ルビ\r\n-------\r\n\r\n"]
    size = 0
    # Enough for 100 MB in code page 932, where most characters take two bytes.
    while size < 105_000_000:
        line = []
        for _ in range(4):
            r = every(reading)
            if r and every(4):
                line.append("｜")
            line.extend(rng.choice(words) for _ in range(6 + rng.randrange(10)))
            if r:
                line.append(rng.choice(readings))
            if every(note):
                line.append(rng.choice(notes))
            if every(glyph):
                line.append(rng.choice(gaiji))
            if every(accent):
                line.append(" 〔e'tiquette〕 ")
            line.append("。")
        text = "".join(line) + "\r\n"
        parts.append(text)
        size += 2 * len(text)
    parts.append("\r\n\r\n底本：「本」出版社\r\n入力：青空文庫\r\n")
    text = "".join(parts)
    cp932 = text.encode("cp932")
    # Both files are cut to 100 MB at a line's end.
    limit = 100_000_000
    for suffix, data in (("cp932", cp932), ("utf8", text.encode("utf-8"))):
        if len(data) > limit:
            data = data[: data.rindex(b"\r\n", 0, limit) + 2]
        open(f"{work}/{name}.{suffix}.txt", "wb").write(data)
EOF

peer=${AOZORA2:-build-aozora2/target/release/aozora2}
[[ -x $peer ]] || peer=

echo "load average $(cut -d' ' -f1-3 /proc/loadavg); options: ${options[*]:-none}"
printf '%-22s %12s %10s %10s\n' text bytes MB/s "MB/s CPU"
for file in "$texts"/{dense,typical}.{cp932,utf8}.txt; do
  name=$(basename "$file" .txt)
  commands=("wendrix:$program --aozora -q ${options[*]} -o $work/out $file"
    "body:$program --aozora --body -q ${options[*]} -o $work/out $file")
  if [[ -n $peer && $name == *cp932 ]]; then
    commands+=("aozora2:$peer strip $file -o $work/out")
  fi
  for entry in "${commands[@]}"; do
    who=${entry%%:*}
    json=$work/$name.$who.json
    hyperfine --warmup 1 --runs 5 --export-json "$json" --prepare "rm -f $work/out" \
      "${entry#*:}" >/dev/null 2>&1
    bytes=$(stat -c %s "$file")
    python3 - "$json" "$bytes" "$name $who" "$work/$name.wendrix.json" <<'EOF'
import json, sys
result = json.load(open(sys.argv[1]))["results"][0]
size = int(sys.argv[2])
cpu = result["user"] + result["system"]
line = f"{sys.argv[3]:<22} {size:>12,} {size / result['mean'] / 1e6:>10.0f} {size / cpu / 1e6:>10.0f}"
if sys.argv[1] != sys.argv[4]:
    ours = json.load(open(sys.argv[4]))["results"][0]
    if sys.argv[3].endswith(" body"):
        line += f"   {result['mean'] / ours['mean']:.2f}x the time of --aozora"
    else:
        line += f"   wendrix {result['mean'] / ours['mean']:.1f}x faster"
print(line)
EOF
  done
done
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"
