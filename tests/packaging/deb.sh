#!/usr/bin/env bash
# Builds the Debian package from this build's programs with CPack, the way the
# package target does, and checks it: its control fields, that it holds every
# installed file under /usr owned by root with the usual modes, stripped
# programs, and a clean bill from lintian (warnings are shown, errors fail).
#
# Called as: deb.sh <build dir> <output dir> <application id> <version> <1 when wendrix-strip is built, else 0>
set -euo pipefail
here=$(dirname "$0")
source "$here/packaging_lib.sh"

[[ $# -eq 5 ]] || { echo "usage: $0 <build dir> <output dir> <application id> <version> <with strip>" >&2; exit 2; }
build=$1
out=$2
app_id=$3
version=$4
with_strip=$5
failures=0

problem() {
    printf 'FAIL [deb]: %s\n' "$*" >&2
    failures=$((failures + 1))
}

for tool in cpack dpkg-deb dpkg-shlibdeps lintian readelf; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out") >"$out/cpack.log" 2>&1 ||
    { cat "$out/cpack.log" >&2; echo "FAIL [deb]: cpack failed" >&2; exit 1; }
debs=("$out"/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL [deb]: cpack made no single .deb in $out" >&2; exit 1; }
deb=${debs[0]}
echo "[deb] built $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == wendrix ]] || problem "Package is '$(field Package)'"
[[ $(field Version) == "$version"-* ]] || problem "Version '$(field Version)' is not $version-<revision>"
[[ $deb == */wendrix_$(field Version)_$(field Architecture).deb ]] || problem "the file name $deb is not Debian's"
[[ $(field Section) == text && $(field Priority) == optional ]] ||
    problem "Section/Priority are '$(field Section)/$(field Priority)'"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || problem "Maintainer '$(field Maintainer)' is not 'Name <address>'"
[[ $(field Description | wc -l) -gt 2 ]] || problem "the Description has no long description"
# The dependencies come from the libraries the programs link, and from the
# fonts the window draws with.
depends=$(field Depends)
for library in libc6 libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6; do
    [[ ", $depends" == *", $library ("* ]] || problem "Depends lacks $library: $depends"
done
for font in fonts-ipafont-gothic fonts-liberation; do
    [[ ", $depends," == *", $font,"* || ", $depends," == *", $font ("* ]] ||
        problem "Depends lacks $font: $depends"
done

# The contents: every installed file under /usr, folders and files owned by
# root, folders 755, programs 755, everything else 644.
listing=$(dpkg-deb --contents "$deb")
files=$(awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' <<<"$listing" | LC_ALL=C sort)
expected=$(expected_files "$app_id" "$with_strip")
if [[ $files != "$expected" ]]; then
    problem "the package's files differ from the expected ones (< package, > expected):"
    diff <(echo "$files") <(echo "$expected") >&2 || true
fi
while read -r mode owner _ _ _ path; do
    [[ $owner == root/root ]] || problem "$path is owned by $owner"
    if [[ $mode == d* ]]; then
        want=drwxr-xr-x
    elif [[ $path == ./usr/bin/* ]]; then
        want=-rwxr-xr-x
    else
        want=-rw-r--r--
    fi
    [[ $mode == "$want" ]] || problem "$path has mode $mode, expected $want"
    [[ $path == ./usr/* ]] || problem "$path lies outside /usr"
done <<<"$listing"

contents=$out/contents
dpkg-deb --extract "$deb" "$contents"
for program in "$contents"/usr/bin/*; do
    if readelf --section-headers "$program" | grep -qE '\.(symtab|debug_info)\b'; then
        problem "$(basename "$program") is not stripped"
    fi
done

# lintian ends with 1 when it finds an error and with more when it could not
# check the package at all.
lintian_status=0
lintian --pedantic --fail-on error "$deb" >"$out/lintian.log" 2>&1 || lintian_status=$?
cat "$out/lintian.log"
case $lintian_status in
0) if grep -q '^E: ' "$out/lintian.log"; then problem "lintian reports errors"; fi ;;
1) problem "lintian reports errors" ;;
*) problem "lintian could not check the package (status $lintian_status)" ;;
esac

if ((failures > 0)); then
    echo "FAIL [deb]: $failures problem(s) with $deb" >&2
    exit 1
fi
echo "[deb] passed: $(wc -l <<<"$files") files, Depends: $depends"
