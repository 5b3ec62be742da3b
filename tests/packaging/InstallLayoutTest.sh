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
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    exit 1
}

expected="bin/drask 755
bin/drasktool 755
share/bash-completion/completions/drasktool 644
share/doc/drask/Drask.ini 644
share/doc/drask/LICENSE 644
share/doc/drask/README.md 644
share/man/man1/drask.1.gz 644
share/man/man1/drasktool.1.gz 644"
got=$(cd "$prefix" && find . ! -type d -printf '%P %m\n' | LC_ALL=C sort)
[[ $got == "$expected" ]] || fail "installed files differ:$(diff <(echo "$expected") <(echo "$got") | sed 's/^/\n  /')"

for page in drask drasktool; do
    file=$prefix/share/man/man1/$page.1.gz
    [[ -f $file ]] || continue
    warnings=$(gzip -dc "$file" | groff -ww -man -z 2>&1) || fail "$page.1.gz does not uncompress"
    [[ -z $warnings ]] || fail "$page.1.gz: $warnings"
done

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
