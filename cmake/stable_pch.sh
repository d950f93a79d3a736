#!/usr/bin/env bash
# Compiler launcher of the test programs' precompiled header (sanitizer trees).
#   stable_pch.sh <checkout> <compiler> <arguments...>
# A header compiled in the build tree records that tree's absolute path, so
# its bytes, and with them the cache key of every test object that reuses it,
# differ in every clone. This builds it instead in a folder outside every
# checkout, named by the hash of the compile (the arguments with the
# checkout's path taken out, the header, the compiler's version), reuses what
# an earlier build of any clone left there, and copies the result to where
# the build wants it. The header includes only installed headers, so the
# checkout's include folders are left out of its compile.
set -euo pipefail
checkout="$1"
shift
compiler="$1"
shift

# The target's other sources compile as they came.
emits=0
for a in "$@"; do [ "$a" = "-emit-pch" ] && emits=1; done
if ((!emits)); then exec "$compiler" "$@"; fi

# Beside the compiler cache, so that a run with an empty cache starts from
# nothing here too.
home="${QUORIN_PCH_HOME:-${CCACHE_DIR:-$HOME/.cache/quorin-ccache}/pch}"
output="" depfile="" target="" header="" source=""
args=()
while (($#)); do
    case "$1" in
        -o) output="$2"; shift 2 ;;
        -MF) depfile="$2"; shift 2 ;;
        -MT) target="$2"; shift 2 ;;
        -MD) shift ;;
        -c) source="$2"; shift 2 ;;
        -I"$checkout"*) shift ;;
        -Xclang)
            if [ "${2:-}" = "-include" ] && [ "${3:-}" = "-Xclang" ]; then
                header="$4"
                args+=(-Xclang -include -Xclang @HEADER@)
                shift 4
            else
                args+=("$1")
                shift
            fi
            ;;
        *) args+=("$1"); shift ;;
    esac
done
if [ -z "$output" ] || [ -z "$header" ] || [ -z "$source" ]; then
    echo "stable_pch: compilação inesperada do cabeçalho pré-compilado: $compiler ${args[*]}" >&2
    exit 2
fi

key="$( { printf '%s\n' "${args[@]}"; cat "$header" "$source"; "$compiler" --version; } |
    sha256sum | cut -c1-32)"
folder="$home/$key"
mkdir -p "$folder"
exec 9>"$folder/.lock"
flock 9
# The hash names the header's own text, not the installed headers it pulls
# in: a header kept from before a package upgrade is built again.
if [ -s "$folder/header.pch" ] &&
    ! (cd "$folder" && sha256sum --check --quiet --status inputs.sha256 2>/dev/null); then
    rm -f "$folder/header.pch"
fi
if [ ! -s "$folder/header.pch" ]; then
    cp "$header" "$folder/header.hxx"
    cp "$source" "$folder/header.cxx"
    compile=()
    for a in "${args[@]}"; do
        if [ "$a" = "@HEADER@" ]; then compile+=("$folder/header.hxx"); else compile+=("$a"); fi
    done
    (cd "$folder" &&
        "$compiler" "${compile[@]}" -MD -MT header.pch -MF "$folder/header.d" \
            -o "$folder/header.pch.part" -c "$folder/header.cxx")
    # Every file the compile read, from its dependency list.
    sed -e '1s/^[^:]*://' -e 's/\\$//' "$folder/header.d" | tr ' ' '\n' | sed '/^$/d' |
        sort -u | xargs sha256sum >"$folder/inputs.sha256"
    mv "$folder/header.pch.part" "$folder/header.pch"
fi
touch "$folder"
cp "$folder/header.pch" "$output"
if [ -n "$depfile" ]; then
    sed "1s|^header\.pch:|${target:-$output}:|" "$folder/header.d" >"$depfile"
fi
# Folders no build has used for a month go.
find "$home" -mindepth 1 -maxdepth 1 -type d -mtime +30 -exec rm -rf {} + 2>/dev/null || true
