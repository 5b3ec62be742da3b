#!/usr/bin/env bash
# `cmake --install` into a fresh prefix lays out exactly the files a host
# gets, with the modes they need, and the installed programs work from there
# on a copy of the demo host folder with the installed example Drask.ini.
#   InstallLayoutTest.sh BUILD_DIR DEMO_HOST_DIR VERSION
set -u
build=$1
demo=$2
version=$3
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

# A plain `cmake --install` writes install_manifest.txt into the build, and a
# host removes an installation with that list: the test installs component by
# component instead, which writes install_manifest_COMPONENT.txt, and removes
# only those it made. The components are those of every install script a
# plain install runs, without the ones left out of it.
manifestState() {
    if [[ -e $build/install_manifest.txt ]]; then
        stat -c '%s %Y' "$build/install_manifest.txt" && sha256sum <"$build/install_manifest.txt"
    else
        echo absent
    fi
}
manifestBefore=$(manifestState)
scripts=("$build/cmake_install.cmake")
components=()
while ((${#scripts[@]})); do
    script=${scripts[0]}
    scripts=("${scripts[@]:1}")
    mapfile -t -O "${#scripts[@]}" scripts < <(sed -n 's/^ *include("\(.*cmake_install\.cmake\)")$/\1/p' "$script")
    mapfile -t -O "${#components[@]}" components < <(
        sed -n 's/.*CMAKE_INSTALL_COMPONENT STREQUAL "\([^"]*\)" OR NOT CMAKE_INSTALL_COMPONENT.*/\1/p' "$script")
done
mapfile -t components < <(printf '%s\n' "${components[@]}" | LC_ALL=C sort -u)
((${#components[@]})) || fail "no install component found in $build"
for component in "${components[@]}"; do
    made=$build/install_manifest_$component.txt
    [[ -e $made ]] && keep=1 || keep=0
    cmake --install "$build" --prefix "$prefix" --component "$component" >>"$work/install.log" 2>&1 || {
        cat "$work/install.log"
        exit 1
    }
    ((keep)) || rm -f "$made"
done
[[ $(manifestState) == "$manifestBefore" ]] || fail "the build's install_manifest.txt was changed"

expected="bin/drask 755
bin/drasktool 755
share/bash-completion/completions/drask 644
share/bash-completion/completions/drasktool 644
share/doc/drask/Drask.ini 644
share/doc/drask/LICENSE 644
share/doc/drask/README.md 644
share/doc/drask/examples/drask-turn.service 644
share/doc/drask/examples/drask-turn.sh 644
share/doc/drask/examples/drask-turn.timer 644
share/doc/drask/examples/drask@.service 644
share/doc/drask/examples/drask@.timer 644
share/doc/drask/file-formats.md 644
share/doc/drask/hosting.md 644
share/man/man1/drask.1.gz 644
share/man/man1/drasktool.1.gz 644
share/man/man5/drask-files.5.gz 644"
got=$(cd "$prefix" && find . ! -type d -printf '%P %m\n' | LC_ALL=C sort)
[[ $got == "$expected" ]] || fail "installed files differ:$(diff <(echo "$expected") <(echo "$got") | sed 's/^/\n  /')"

for page in man1/drask.1 man1/drasktool.1 man5/drask-files.5; do
    file=$prefix/share/man/$page.gz
    [[ -f $file ]] || continue
    warnings=$(gzip -dc "$file" | groff -ww -man -z 2>&1) || fail "$page.gz does not uncompress"
    [[ -z $warnings ]] || fail "$page.gz: $warnings"
done

# Every link of an installed document leads to an installed file, and a
# link to a heading to one the file has (its anchor as a Markdown renderer
# makes it: lower case, spaces as -, other punctuation dropped).
anchors() {
    sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | tr ' ' '-' | tr -cd 'a-z0-9_\n-'
}
while IFS= read -r document; do
    folder=$(dirname "$document")
    while IFS= read -r target; do
        [[ $target =~ ^[a-z]+: ]] && continue
        path=${target%%#*}
        fragment=${target#"$path"}
        fragment=${fragment#\#}
        file=$document
        [[ -n $path ]] && file=$folder/$path
        if [[ ! -e $file ]]; then
            fail "${document#"$prefix"/} links to $target, which is not installed"
        elif [[ -n $fragment ]] && ! anchors "$file" | grep -qxF -- "$fragment"; then
            fail "${document#"$prefix"/} links to $target: ${path:-it} has no such heading"
        fi
    done < <(grep -oE '\]\([^) ]+\)' "$document" | sed 's/^](//; s/)$//')
done < <(find "$prefix" -name '*.md')

[[ $("$prefix/bin/drask" --version) == "drask $version" ]] || fail "installed drask --version"
[[ $("$prefix/bin/drasktool" --version) == "drasktool $version" ]] || fail "installed drasktool --version"

host=$work/host
cp -R "$demo" "$host"
cp "$prefix/share/doc/drask/Drask.ini" "$host/Drask.ini"
preview=$(cd "$host" && "$prefix/bin/drasktool" preview game) || fail "installed drasktool preview failed"
[[ $preview == "Crew reserve: 80 (from Drask.ini)"* ]] || fail "the example Drask.ini does not give the reserve: $preview"
(cd "$host" && "$prefix/bin/drask" game >console.txt)
status=$?
[[ $status == 0 ]] || fail "installed drask ended with status $status"
log=$(cat "$host/Drask.log" 2>/dev/null)
[[ $log == "Drask $version started..."$'\n'"At game directory game"$'\n'"Using 80 ad CrewRes parameter." ]] ||
    fail "the run's log: $log"

if ((failed)); then exit 1; fi
echo "install: exactly the host's files, and they work"
