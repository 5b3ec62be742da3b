#!/usr/bin/env bash
# Checks the packages a host installs, as a host would use them, without
# installing anything on this machine:
#   - the Debian package from the release preset, unpacked with dpkg-deb -x
#     into a scratch root: its control fields and files, lintian without
#     errors, and drask --version, drask --help, a whole run on the demo game
#     and drasktool preview from the unpacked usr/bin;
#   - the Windows zip, made by the README's commands for it, run as a host
#     runs them in a fresh copy of the source tree (the windows-zip workflow,
#     without the test suites or wine), where the README says it lands;
#     unpacked: its files, text line ends, the DLLs the programs need, and
#     drask.exe --version, a whole run on the demo game and drasktool.exe
#     preview under wine, run from a folder that is no drive's root.
# The whole runs must leave exactly what the build's own drask leaves. Each
# check prints one PASS: or FAIL: line; the status is 1 when one failed.
# Builds the packages first (quickly, when the release build is up to date, as
# after scripts/test.sh's suites; the zip's build makes only the programs).
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel.sh
root=$PWD
{ DRASK_PACKAGE_DEPS=1 bash scripts/install-deps.sh && bash scripts/install-deps.sh windows; } || exit 1

failures=0
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# check WHAT COMMAND...: one line for the command's verdict.
check() {
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

# The version the packages are made with: the release build's, as its
# configure step left it in the cache (the Windows build takes the same).
cmake --preset release >/dev/null || exit 1
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)
[[ -n $version ]] || { echo "FAIL: no version in build-release/CMakeCache.txt"; exit 1; }
arch=$(dpkg --print-architecture)
deb=build-release/drask_${version}-1_${arch}.deb
zip=build-windows-zip/drask-${version}-windows-x86_64.zip

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The reference: a run of the build's own drask and a preview of its
# drasktool on a fresh copy of the demo host folder.
reference() {
    local out=$1 drask=$2 drasktool=$3
    cp -R build-release/demo-host "$out"
    (cd "$out" && "$drasktool" preview game >preview.txt 2>&1; echo $? >preview-status.txt)
    (cd "$out" && "$drask" game >console.txt 2>&1; echo $? >status.txt)
}
# Whether two runs left the same bytes: console, status, log and game files.
same_run() {
    local a=$1 b=$2 f
    for f in status.txt console.txt Drask.log preview.txt preview-status.txt \
        game/ship.hst game/mess.tmp game/messpnt.tmp; do
        cmp -s "$a/$f" "$b/$f" || {
            echo "   $f differs between $a and $b"
            return 1
        }
    done
}
# A text's lines back as LF lines.
lf() { tr -d '\r' <"$1"; }

echo "== Debian package"
made=0
cmake --build --preset release --target package >/dev/null &&
    [[ -f $deb ]] && made=1
if [[ -x build-release/drask && -x build-release/drasktool ]]; then
    reference "$scratch/reference" "$root/build-release/drask" "$root/build-release/drasktool"
fi
if ((made == 0)); then
    fail "the release build makes $deb"
else
    pass "the release build makes $deb"

    control_ok() {
        [[ $(dpkg-deb -f "$deb" Package Version Section Architecture) == \
            "Package: drask"$'\n'"Version: ${version}-1"$'\n'"Section: utils"$'\n'"Architecture: ${arch}" &&
            $(dpkg-deb -f "$deb" Depends) =~ (^|, )"libc6 (>= " ]]
    }
    check "control: package drask, version ${version}-1, section utils, libc6 among the computed dependencies" \
        control_ok

    contents=$(dpkg-deb -c "$deb")
    check "every file and folder of the package belongs to root:root" \
        bash -c '! grep -v " root/root " <<<"$1" | grep -q .' _ "$contents"
    unpacked=$scratch/unpacked
    dpkg-deb -x "$deb" "$unpacked"
    files=$(cd "$unpacked" && find . ! -type d -printf '%P\n' | LC_ALL=C sort)
    check "the package holds exactly the programs, pages, completion and documents" \
        test "$files" = "usr/bin/drask
usr/bin/drasktool
usr/share/bash-completion/completions/drask
usr/share/bash-completion/completions/drasktool
usr/share/doc/drask/Drask.ini
usr/share/doc/drask/README.md
usr/share/doc/drask/changelog.Debian.gz
usr/share/doc/drask/copyright
usr/share/doc/drask/examples/drask-turn.service
usr/share/doc/drask/examples/drask-turn.sh
usr/share/doc/drask/examples/drask-turn.timer
usr/share/doc/drask/hosting.md
usr/share/man/man1/drask.1.gz
usr/share/man/man1/drasktool.1.gz"
    check "the host's guide and its recipes are the source's, byte for byte" \
        bash -c 'cmp -s "$1/hosting.md" docs/hosting.md && for r in drask-turn.sh drask-turn.service drask-turn.timer; do
            cmp -s "$1/examples/$r" "docs/recipes/$r" || exit 1; done' _ "$unpacked/usr/share/doc/drask"
    check "the programs are stripped" \
        bash -c 'file "$1/usr/bin/drask" "$1/usr/bin/drasktool" | grep -c ", stripped" | grep -qx 2' _ "$unpacked"
    check "the changelog is compressed and names this version" \
        bash -c 'gzip -dc "$1" | head -1 | grep -qF "drask ($2-1) "' _ \
        "$unpacked/usr/share/doc/drask/changelog.Debian.gz" "$version"

    lintian --fail-on error "$deb" >"$scratch/lintian.txt" 2>&1
    status=$?
    sed 's/^/   /' "$scratch/lintian.txt"
    check "lintian reports no error" test "$status" -eq 0

    bin=$unpacked/usr/bin
    check "drask --version from the package prints drask $version" \
        test "$("$bin/drask" --version)" = "drask $version"
    help=$("$bin/drask" --help)
    check "drask --help from the package prints the usage" \
        test "$?:$(sed -n 4p <<<"$help")" = "0:Usage: drask [--quiet | -q] [--wait [SECONDS]] [-C HOSTDIR] [--] GAMEDIR"
    reference "$scratch/deb-run" "$bin/drask" "$bin/drasktool"
    check "a whole run and drasktool preview from the package leave what the build's programs leave" \
        same_run "$scratch/reference" "$scratch/deb-run"
    check "that run completed, and its log holds three lines" \
        test "$(cat "$scratch/deb-run/status.txt"):$(wc -l <"$scratch/deb-run/Drask.log")" = "0:3"
fi

echo "== Windows zip"
export WINEPREFIX=$root/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [[ -z ${HOME:-} ]]; then
    HOME=$(getent passwd "$(id -u)" | cut -d: -f6)
    export HOME
fi
# The README's sh block that makes the zip, and the zip it names.
readme_zip_block() {
    awk '/^```sh$/ { inside = 1; block = ""; next }
        /^```$/ && inside { inside = 0; if (block ~ /windows-zip/) printf "%s", block; next }
        inside { block = block $0 "\n" }' README.md
}
zip_commands=$(readme_zip_block | sed -E 's/[[:space:]]+#[[:space:]].*$//; /^[[:space:]]*$/d')
named_zip=$(readme_zip_block | grep -oE 'build-[a-z-]+/drask-[0-9.]+-windows-x86_64\.zip' | sort -u)
check "the README shows the commands that make the zip, and names $zip" \
    test -n "$zip_commands" -a "$named_zip" = "$zip"
# A fresh copy: the source tree's files without any build folder, as a clone has them.
fresh=$scratch/fresh-clone
mkdir "$fresh"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done | xargs -0 cp --parents -t "$fresh"
else
    tar --exclude='./build' --exclude='./build-*' --exclude='./out' -cf - . | tar -xf - -C "$fresh"
fi
made=1
while IFS= read -r command; do
    (cd "$fresh" && bash -c "$command") >"$scratch/zip-command.txt" 2>&1 || {
        sed 's/^/   /' "$scratch/zip-command.txt" | tail -n 20
        fail "the README's '$command' ends with 0 in a fresh copy of the source tree"
        made=0
    }
done <<<"$zip_commands"
if ((made == 0)) || [[ ! -f $fresh/$zip ]]; then
    fail "the README's commands make $zip in a fresh copy of the source tree"
else
    pass "the README's commands make $zip in a fresh copy of the source tree"
    (cd "$scratch" && cmake -E tar xf "$fresh/$zip")
    folder=$scratch/drask-${version}-windows-x86_64
    files=$(cd "$scratch" && find "drask-${version}-windows-x86_64" ! -type d | LC_ALL=C sort)
    check "the zip holds one folder with the programs, documents and batch file" test "$files" = \
        "drask-${version}-windows-x86_64/Drask.ini
drask-${version}-windows-x86_64/LICENSE.txt
drask-${version}-windows-x86_64/README.txt
drask-${version}-windows-x86_64/drask-turn.bat
drask-${version}-windows-x86_64/drask.exe
drask-${version}-windows-x86_64/drasktool.exe
drask-${version}-windows-x86_64/hosting.txt"
    crlf=1
    for text in README.txt hosting.txt drask-turn.bat LICENSE.txt Drask.ini; do
        lines=$(wc -l <"$folder/$text")
        [[ $lines -gt 0 && $(grep -c $'\r$' "$folder/$text") == "$lines" ]] || crlf=0
    done
    check "README.txt, hosting.txt, drask-turn.bat, LICENSE.txt and Drask.ini end every line with CR LF" \
        test $crlf = 1
    same_text=1
    for pair in packaging/windows/README.txt:README.txt docs/hosting.md:hosting.txt \
        docs/recipes/drask-turn.bat:drask-turn.bat LICENSE:LICENSE.txt packaging/Drask.ini:Drask.ini; do
        cmp -s <(lf "$folder/${pair#*:}") <(lf "${pair%%:*}") || same_text=0
    done
    check "and are packaging/windows/README.txt, docs/hosting.md, docs/recipes/drask-turn.bat, LICENSE and packaging/Drask.ini, line for line" \
        test $same_text = 1
    check "README.txt speaks of Windows only: no man page, no apt, no Debian package" \
        bash -c '! grep -qiE "\<man (drask|drasktool)\>|\<apt\>|apt-get|\.deb\>|/usr/" "$1"' _ "$folder/README.txt"
    wine=$root/cmake/wine-run.sh
    # The first program started under wine makes the prefix whose system32 holds Windows' own DLLs.
    check "drask.exe --version under wine prints drask $version" \
        test "$("$wine" "$folder/drask.exe" --version | lf /dev/stdin)" = "drask $version"
    system32=$WINEPREFIX/drive_c/windows/system32
    dlls=$(x86_64-w64-mingw32-objdump -p "$folder/drask.exe" "$folder/drasktool.exe" | sed -n 's/.*DLL Name: //p' |
        sort -fu)
    missing=$(for d in $dlls; do [[ -n $(find "$system32" -maxdepth 1 -iname "$d") ]] || echo "$d"; done)
    check "the programs need no DLL but Windows' own (they need: $(echo $dlls))" \
        test -n "$dlls" -a -z "$missing"

    # The host folder below /tmp is Z:\tmp\...: a folder that is no drive's root.
    host=$scratch/windows-run
    cp -R build-release/demo-host "$host"
    (cd "$host" && "$wine" "$folder/drasktool.exe" preview game >preview-crlf.txt 2>&1
        echo $? >preview-status.txt)
    (cd "$host" && "$wine" "$folder/drask.exe" game >console-crlf.txt 2>&1; echo $? >status.txt)
    lf "$host/console-crlf.txt" >"$host/console.txt"
    lf "$host/preview-crlf.txt" >"$host/preview.txt"
    check "a whole run and drasktool.exe preview under wine leave what the Linux programs leave" \
        same_run "$scratch/reference" "$host"
    check "that run's log lies in the folder it ran from" test -f "$host/Drask.log"
fi

echo "== package checks: $failures failed"
[[ $failures -eq 0 ]]
