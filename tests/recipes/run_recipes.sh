#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# run_recipes.sh PLATFORM WORK_DIR BUILD_NAME BUILD_DIR SOURCE_DIR QUICK_DIR DOCUMENT...
#
# Runs, as written, every recipe of the DOCUMENTs (the README, then the
# pages it links, in the order given) for PLATFORM (linux or windows). A
# recipe is a fenced code block right after a line
#     <!-- recipe: NAME [on=PLATFORM|any] [in=tree] [file=PATH] -->
# (on= defaults to linux). A block with file= is written to PATH, whatever
# the platform, when the documents come to it; any other block is run by
# bash, with -e, in the documents' order. A recipe runs in the host's
# directory, ~/my_host, which a recipe makes, with a copy of examples/ in
# it (the README's host-dir); with in=tree, at the
# top of the source tree: WORK_DIR/src, which holds examples/, the driver's
# source (src/vistrel_blank.cpp), the Python package (python/),
# build/BUILD_NAME, a link to BUILD_DIR, and, unless QUICK_DIR is "-",
# build/quick, a link to QUICK_DIR (the README's first command's build). A
# markdown file of the source tree (its top or docs/) that holds a recipe but
# is not a DOCUMENT fails the run, so that no recipe goes unrun. A PATH is
# relative to the host's directory, or starts with ~/. HOME is
# WORK_DIR/home, outside the source tree, which the recipes must leave as
# they found it. PREFIX names an empty directory to install into, and
# WINDOWS_PREFIX another, for the Windows builds; with TOOLCHAIN_NAME,
# TOOLCHAIN is the toolchain file of that name installed in WINDOWS_PREFIX.
# Each block must exit with status 0 and print what its recipe is expected
# to (expectations below, by NAME); a recipe of an unknown NAME fails, so
# that a new one gets its check.
set -euo pipefail

platform=$1 work=$2 build_name=$3 build_dir=$4 source_dir=$5 quick_dir=$6
shift 6
documents=("$@")

for page in "$source_dir"/*.md "$source_dir"/docs/*.md; do
    grep -Eq '^<!-- recipe: [a-z0-9-]+( [a-z]+=[^ ]+)* -->$' "$page" || continue
    listed=
    for document in "${documents[@]}"; do
        [ "$(realpath "$document")" = "$(realpath "$page")" ] && listed=1
    done
    if [ -z "$listed" ]; then
        echo "$page holds recipes, which no run of them reads: add it to tests/recipes/CMakeLists.txt" >&2
        exit 1
    fi
done

rm -rf "$work"
mkdir -p "$work/src/build" "$work/prefix" "$work/prefix-windows" "$work/blocks" "$work/home"
cp -R "$source_dir/examples" "$work/src/examples"
mkdir -p "$work/src/src"
cp "$source_dir/src/vistrel_blank.cpp" "$work/src/src/"
cp -R "$source_dir/python" "$work/src/python"
ln -s "$build_dir" "$work/src/build/$build_name"
if [ "$quick_dir" != "-" ]; then
    ln -s "$quick_dir" "$work/src/build/quick"
fi
export HOME="$work/home" PREFIX="$work/prefix" WINDOWS_PREFIX="$work/prefix-windows"
if [ -n "${TOOLCHAIN_NAME-}" ]; then
    export TOOLCHAIN="$WINDOWS_PREFIX/share/vistrel/toolchains/$TOOLCHAIN_NAME"
fi
# What the source tree holds before the recipes run, to compare with after:
# every file git would show a developer, so that what a .gitignore names
# (pip's build/ and egg-info in python/) is left out, as in a real clone.
git -C "$work/src" init -q
tree_listing() { git -C "$work/src" status --porcelain --untracked-files=all | LC_ALL=C sort; }
tree_listing >"$work/tree-before"

# Each recipe block of the documents to $work/blocks/<n>, with the line
# "<n> <name> <platform> <where> <file>" in $work/blocks/index.
awk -v dir="$work/blocks" '
    /^<!-- recipe: / {
        name = $3; on = "linux"; file = "-"; where = "host"
        for (i = 4; i <= NF; i++) {
            if ($i ~ /^on=/) on = substr($i, 4)
            if ($i ~ /^in=/) where = substr($i, 4)
            if ($i ~ /^file=/) file = substr($i, 6)
        }
        pending = 1
        next
    }
    pending && /^```/ { pending = 0; inside = 1; n++; print n, name, on, where, file > (dir "/index"); next }
    pending { print FILENAME ": a recipe marker is not followed by a code block: " name > "/dev/stderr"; exit 1 }
    inside && /^```/ { inside = 0; close(dir "/" n); next }
    inside { print > (dir "/" n) }
' "${documents[@]}"

# expect <name> <output file>: what the recipe NAME must print.
expect() {
    local name=$1 out=$2
    local -a want=() shun=()
    case "$name" in
    install) want=("name: +blank") ;;
    cmake | pkg-config | dlopen | cffi | python | mingw | mingw-cmake)
        want=("^driver: blank$" "^camera 0: refused: src[/\\\\]vistrel_blank\.cpp \([0-9]+\): requested too high camera number") ;;
    # cffi parsed the Windows declarations: the header's types and the
    # functions' pointer types.
    bindings) want=("^CamContext$" "^VistrelCameraInfo$" "^VISTREL_FN_vistrel_get_driver_name$" "^VISTREL_FN_CamContext_get_max_frame_size$") ;;
    windows-install | host-dir | driver-copy | mingw-driver-copy) want=() ;;
    driver)
        want=("vistrel_mine\.check [.]+ +Passed" "^100% tests passed, 0 tests failed out of 1$" "^name: +mine$") ;;
    mingw-driver)
        want=("vistrel_mine\.check [.]+ +Passed" "^100% tests passed, 0 tests failed out of 1$") ;;
    *) echo "recipe '$name': no expectation for it in $0" >&2; return 1 ;;
    esac
    local pattern
    for pattern in "${want[@]}"; do
        if ! tr -d '\r' <"$out" | grep -Eq -- "$pattern"; then
            echo "recipe '$name' printed nothing matching '$pattern'" >&2
            return 1
        fi
    done
    for pattern in "${shun[@]}"; do
        if tr -d '\r' <"$out" | grep -Eq -- "$pattern"; then
            echo "recipe '$name' printed '$pattern'" >&2
            return 1
        fi
    done
}

# The tools the recipes of each platform start, besides the C compiler and
# CMake: without one of them the test is skipped, saying which.
case "$platform" in
linux) tools=(cc pkg-config /usr/bin/python3) ;;
windows) tools=("$MINGW-gcc" wine) ;;
esac
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "vistrel-test-skipped: the recipes for $platform start $tool, which is not installed"
        exit 0
    fi
done
# The recipes' python3 must have cffi; where the first on PATH lacks it (a
# pyenv's, say), the system's (Debian: python3-cffi) takes its place.
if ! python3 -c 'import cffi' >/dev/null 2>&1; then
    if ! /usr/bin/python3 -c 'import cffi' >/dev/null 2>&1; then
        echo "vistrel-test-skipped: the recipes run python3 with cffi (Debian: python3-cffi), which is not installed"
        exit 0
    fi
    mkdir -p "$work/bin"
    ln -s /usr/bin/python3 "$work/bin/python3"
    export PATH="$work/bin:$PATH"
fi

ran=0
while read -r n name on where file; do
    if [ "$file" != "-" ]; then
        echo "== recipe $name: writes $file"
        case "$file" in
        "~/"*) path="$HOME/${file#"~/"}" ;;
        *) path="$HOME/my_host/$file" ;;
        esac
        mkdir -p "$(dirname "$path")"
        cp "$work/blocks/$n" "$path"
        continue
    fi
    [ "$on" = "$platform" ] || [ "$on" = any ] || continue
    echo "== recipe $name"
    sed 's/^/    /' "$work/blocks/$n"
    dir="$HOME/my_host"
    [ "$where" = "tree" ] && dir="$work/src"
    status=0
    (cd "$dir" && bash -e "$work/blocks/$n") >"$work/blocks/$n.out" 2>&1 || status=$?
    cat "$work/blocks/$n.out"
    if [ "$status" -ne 0 ]; then
        echo "recipe '$name' exited with status $status" >&2
        exit 1
    fi
    expect "$name" "$work/blocks/$n.out"
    ran=$((ran + 1))
done <"$work/blocks/index"

if [ "$ran" -eq 0 ]; then
    echo "the documents have no recipe for $platform" >&2
    exit 1
fi
tree_listing >"$work/tree-after"
if ! diff -u "$work/tree-before" "$work/tree-after" >&2; then
    echo "the recipes left files in the source tree (above, +)" >&2
    exit 1
fi
echo "== every recipe for $platform ran"
