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
#     preview under wine, run from a folder that is no drive's root;
#   - the Debian packages for arm64 and armhf, cross-built by the README's
#     workflows: the same checks, their programs run under qemu-user (left
#     out with DRASK_SKIP_ARM=1);
#   - the .deb, the zip and the arm64 .deb built from two fresh clones of the
#     commit, which must be the same bytes.
# The whole runs must leave exactly what the build's own drask leaves. Each
# check prints one PASS: or FAIL: line; the status is 1 when one failed.
# Builds the packages first (quickly, when the release build is up to date, as
# after scripts/test.sh's suites; the zip's build makes only the programs).
set -uo pipefail
cd "$(dirname "$0")/.."
. scripts/parallel.sh
root=$PWD
{ DRASK_PACKAGE_DEPS=1 bash scripts/install-deps.sh && bash scripts/install-deps.sh windows &&
    { [[ -n ${DRASK_SKIP_ARM:-} ]] || bash scripts/install-deps.sh arm; }; } || exit 1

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
# same_but_links INSTALLED SOURCE: an installed document has the source's
# lines, as LF lines, but for those that hold a link, whose targets the
# installation leads to its own files.
same_but_links() {
    [[ -f $1 ]] && awk 'NR == FNR { installed[FNR] = $0; lines = FNR; next }
        { sub(/\r$/, "", installed[FNR]) }
        !/\]\(/ && installed[FNR] != $0 { bad = 1 }
        END { exit bad || lines != FNR }' "$1" "$2"
}
export -f same_but_links

# check_debian_package DEB ARCH [TRIPLET QEMU]: the package's fields, files
# and lintian, and its programs, unpacked, against the reference. A package
# of another architecture (the cross build's TRIPLET) has its programs run
# under QEMU, with the cross toolchain's libraries as their system's.
check_debian_package() {
    local deb=$1 arch=$2 triplet=${3:-} qemu=${4:-} label="" unpacked bin program contents files status help
    [[ -z $triplet ]] || label="$arch: "
    unpacked=$scratch/unpacked-$arch
    control_ok() {
        [[ $(dpkg-deb -f "$deb" Package Version Section Architecture) == \
            "Package: drask"$'\n'"Version: ${version}-1"$'\n'"Section: utils"$'\n'"Architecture: ${arch}" &&
            $(dpkg-deb -f "$deb" Depends) =~ (^|, )"libc6 (>= " ]]
    }
    check "${label}control: package drask, version ${version}-1, section utils, architecture $arch, libc6 among the computed dependencies" \
        control_ok

    contents=$(dpkg-deb -c "$deb")
    check "${label}every file and folder of the package belongs to root:root" \
        bash -c '! grep -v " root/root " <<<"$1" | grep -q .' _ "$contents"
    dpkg-deb -x "$deb" "$unpacked"
    files=$(cd "$unpacked" && find . ! -type d -printf '%P\n' | LC_ALL=C sort)
    check "${label}the package holds exactly the programs, pages, completion and documents" \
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
usr/share/doc/drask/examples/drask@.service
usr/share/doc/drask/examples/drask@.timer
usr/share/doc/drask/file-formats.md
usr/share/doc/drask/hosting.md
usr/share/man/man1/drask.1.gz
usr/share/man/man1/drasktool.1.gz
usr/share/man/man5/drask-files.5.gz"
    check "${label}the README, the host's guide and the file formats are the source's but for their links, the recipes byte for byte" \
        bash -c 'same_but_links "$1/README.md" README.md && same_but_links "$1/hosting.md" docs/hosting.md &&
            same_but_links "$1/file-formats.md" docs/file-formats.md &&
            for r in drask-turn.sh drask-turn.service drask-turn.timer drask@.service drask@.timer; do
            cmp -s "$1/examples/$r" "docs/recipes/$r" || exit 1; done' _ "$unpacked/usr/share/doc/drask"
    check "${label}the programs are stripped" \
        bash -c 'file "$1/usr/bin/drask" "$1/usr/bin/drasktool" | grep -c ", stripped" | grep -qx 2' _ "$unpacked"
    check "${label}the changelog is compressed and names this version" \
        bash -c 'gzip -dc "$1" | head -1 | grep -qF "drask ($2-1) "' _ \
        "$unpacked/usr/share/doc/drask/changelog.Debian.gz" "$version"

    lintian --fail-on error "$deb" >"$scratch/lintian-$arch.txt" 2>&1
    status=$?
    sed 's/^/   /' "$scratch/lintian-$arch.txt"
    check "${label}lintian reports no error" test "$status" -eq 0
    if [[ -n $triplet && -f $scratch/lintian-native.txt ]]; then
        # Each tag once, as "W: tag", without the package's own words.
        tags() { sed -nE 's/^([EWIXPO]): [^:]+: ([^ ]+).*/\1: \2/p' "$1" | sort -u; }
        check "${label}lintian says of it nothing it does not say of the build machine's package" \
            test -z "$(comm -23 <(tags "$scratch/lintian-$arch.txt") <(tags "$scratch/lintian-native.txt"))"
    fi
    [[ -n $triplet ]] || cp "$scratch/lintian-$arch.txt" "$scratch/lintian-native.txt"

    bin=$unpacked/usr/bin
    if [[ -n $triplet ]]; then
        check "${label}the programs are built for $arch, not for the build machine" \
            bash -c '"$1-objdump" -f "$2/drask" "$2/drasktool" | grep -c "^architecture: ${1%%-*}" | grep -qx 2' _ \
            "$triplet" "$bin"
        # A 32-bit build calls the 64-bit forms of the file and time calls
        # (off_t and time_t of 64 bits), none of the 32-bit ones it would
        # call without them.
        if "$triplet-objdump" -f "$bin/drask" | grep -q 'file format elf32'; then
            check "${label}drask calls the 64-bit offset and time forms (__fstat64_time64, __time64), no 32-bit stat or time" \
                bash -c 'imports=$("$1-objdump" -T "$2" | awk "{ print \$NF }")
                    grep -qx __fstat64_time64 <<<"$imports" && grep -qx __time64 <<<"$imports" &&
                    ! grep -qxE "(f|l)?stat|time|lseek|ftruncate|fopen" <<<"$imports"' _ "$triplet" "$bin/drask"
        fi
        # The programs of the package, started through qemu-user as binfmt
        # would start them on the build machine.
        bin=$scratch/bin-$arch
        mkdir -p "$bin"
        for program in drask drasktool; do
            printf '#!/bin/sh\nQEMU_LD_PREFIX=/usr/%s exec %s "%s" "$@"\n' "$triplet" "$qemu" \
                "$unpacked/usr/bin/$program" >"$bin/$program"
            chmod +x "$bin/$program"
        done
    fi
    check "${label}drask --version from the package prints drask $version" \
        test "$("$bin/drask" --version)" = "drask $version"
    help=$("$bin/drask" --help)
    check "${label}drask --help from the package prints the usage" \
        test "$?:$(sed -n 4p <<<"$help")" = "0:Usage: drask [--quiet | -q] [--wait [SECONDS]] [-C HOSTDIR] [--] GAMEDIR"
    reference "$scratch/deb-run-$arch" "$bin/drask" "$bin/drasktool"
    check "${label}a whole run and drasktool preview from the package leave what the build's programs leave" \
        same_run "$scratch/reference" "$scratch/deb-run-$arch"
    check "${label}that run completed, and its log holds three lines" \
        test "$(cat "$scratch/deb-run-$arch/status.txt"):$(wc -l <"$scratch/deb-run-$arch/Drask.log")" = "0:3"
}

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
    check_debian_package "$deb" "$arch"
fi

# The packages for ARM, cross-built as the README says (programs and package
# only: the suites under qemu are the arm64 and armhf workflows), and the
# same checks, their programs run under qemu-user. DRASK_SKIP_ARM=1 leaves
# them out.
for cross in arm64:aarch64-linux-gnu:qemu-aarch64 armhf:arm-linux-gnueabihf:qemu-arm; do
    IFS=: read -r cross_arch triplet qemu <<<"$cross"
    echo "== Debian package for $cross_arch"
    if [[ -n ${DRASK_SKIP_ARM:-} ]]; then
        echo "SKIPPED: the $cross_arch package (DRASK_SKIP_ARM is set)"
        continue
    fi
    started=$SECONDS
    cross_deb=build-$cross_arch-deb/drask_${version}-1_${cross_arch}.deb
    rm -f "$cross_deb"
    if cmake --workflow --preset "$cross_arch-deb" >"$scratch/$cross_arch.log" 2>&1 && [[ -f $cross_deb ]]; then
        pass "the $cross_arch-deb workflow makes $cross_deb"
        check_debian_package "$cross_deb" "$cross_arch" "$triplet" "$qemu"
    else
        tail -n 20 "$scratch/$cross_arch.log" | sed 's/^/   /'
        fail "the $cross_arch-deb workflow makes $cross_deb"
    fi
    echo "   the $cross_arch package took $((SECONDS - started)) s to build and check"
done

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
    for pair in packaging/windows/README.txt:README.txt \
        docs/recipes/drask-turn.bat:drask-turn.bat LICENSE:LICENSE.txt packaging/Drask.ini:Drask.ini; do
        cmp -s <(lf "$folder/${pair#*:}") <(lf "${pair%%:*}") || same_text=0
    done
    same_but_links "$folder/hosting.txt" docs/hosting.md || same_text=0
    check "and are packaging/windows/README.txt, docs/hosting.md (but for its links), docs/recipes/drask-turn.bat, LICENSE and packaging/Drask.ini, line for line" \
        test $same_text = 1
    check "hosting.txt's links lead to the zip's files" \
        bash -c 'grep -oE "\]\([^)]+\)" "$1/hosting.txt" | sed "s/^](//; s/)\$//; s/#.*//" |
            while read -r target; do [[ -e $1/$target ]] || { echo "   hosting.txt links to $target"; exit 1; }; done' _ "$folder"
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

echo "== The same bytes from two fresh clones"
# Two clones of the commit checked out here, in folders whose paths differ
# even in length, each building the Debian package and the Windows zip as
# the README says, with nothing set by hand: both must give the same bytes.
# Without git, two copies of the source tree stand in for them.
commit=$(git rev-parse HEAD 2>/dev/null)
if [[ -n $commit ]] && [[ -n $(git status --porcelain --untracked-files=no 2>/dev/null) ]]; then
    echo "   (these build commit $commit: the changes not committed here are not in them)"
fi
fresh_clone() {
    local into=$1
    if [[ -n $commit ]]; then
        git clone --quiet --no-checkout "$root" "$into" && git -C "$into" checkout --quiet --detach "$commit"
    else
        mkdir -p "$into" &&
            tar --exclude='./build' --exclude='./build-*' --exclude='./out' -cf - . | tar -xf - -C "$into"
    fi
}
# build_packages TREE: the .deb (without the test suites, which it does not
# hold), the zip and, unless DRASK_SKIP_ARM is set, the arm64 package, each
# into the build folder the README names.
arm64_deb=build-arm64-deb/drask_${version}-1_arm64.deb
build_packages() {
    local arm="true"
    [[ -n ${DRASK_SKIP_ARM:-} ]] || arm="cmake --workflow --preset arm64-deb"
    (cd "$1" && env -u SOURCE_DATE_EPOCH bash -c \
        "cmake --preset release -DDRASK_BUILD_TESTS=OFF && cmake --build --preset release --target package &&
         cmake --workflow --preset windows-zip && $arm") >"$1.log" 2>&1 || {
        tail -n 20 "$1.log" | sed 's/^/   /'
        return 1
    }
}
# same_package A B WHAT: byte for byte, or what differs in them.
same_package() {
    cmp -s "$1" "$2" && return 0
    echo "   $3: $(cmp "$1" "$2" 2>&1)"
    case $1 in
    *.deb) diff <(dpkg-deb -c "$1"; dpkg-deb -I "$1") <(dpkg-deb -c "$2"; dpkg-deb -I "$2") | head -n 20 ;;
    *.zip) diff <(unzip -lv "$1") <(unzip -lv "$2") | head -n 20 ;;
    esac | sed 's/^/   /'
    return 1
}
twice=$scratch/twice
if fresh_clone "$twice/one" && fresh_clone "$twice/the-second-clone" &&
    build_packages "$twice/one" && build_packages "$twice/the-second-clone"; then
    pass "two fresh clones build $deb and $zip"
    check "the two Debian packages are the same bytes" \
        same_package "$twice/one/$deb" "$twice/the-second-clone/$deb" "$deb"
    check "the two Windows zips are the same bytes" \
        same_package "$twice/one/$zip" "$twice/the-second-clone/$zip" "$zip"
    if [[ -z ${DRASK_SKIP_ARM:-} ]]; then
        check "the two arm64 packages are the same bytes" \
            same_package "$twice/one/$arm64_deb" "$twice/the-second-clone/$arm64_deb" "$arm64_deb"
    fi
else
    fail "two fresh clones build $deb and $zip"
fi

echo "== package checks: $failures failed"
[[ $failures -eq 0 ]]
