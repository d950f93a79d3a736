#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build from Debian's own source
# packages with the mingw-w64 compilers, once per package version, into a cache
# outside the tree (~/.cache/quorin-mingw/<package>-<version>). Prints the
# install prefixes, separated by ';', for CMAKE_FIND_ROOT_PATH.
set -euo pipefail

CACHE="${QUORIN_MINGW_CACHE:-$HOME/.cache/quorin-mingw}"
TRIPLE=x86_64-w64-mingw32
JOBS="${QUORIN_JOBS:-$(nproc)}"
mkdir -p "$CACHE"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# apt-get source needs a deb-src line; the script adds its own, mirroring the
# machine's binary sources, and never edits the existing ones.
ensure_sources() {
    if apt-cache showsrc googletest >/dev/null 2>&1 &&
        apt-cache showsrc googletest 2>/dev/null | grep -q '^Package:'; then
        return
    fi
    local list=/etc/apt/sources.list.d/quorin-deb-src.sources
    local suite
    suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    $SUDO tee "$list" >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    $SUDO apt-get update -qq >&2
}

# Version of a source package as the archive offers it (the newest).
source_version() {
    apt-cache showsrc "$1" | awk '/^Version:/ { print $2 }' | sort -V | tail -n1
}

# Unpacks <package>=<version> into a fresh work folder; prints the folder.
fetch_source() {
    local pkg="$1" version="$2" work
    work="$(mktemp -d "$CACHE/.work-$pkg-XXXXXX")"
    (cd "$work" && apt-get source -qq "$pkg=$version" >/dev/null 2>&1)
    find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1
}

build_googletest() {
    local version="$1" prefix="$2" src
    src="$(fetch_source googletest "$version")"
    cmake -S "$src" -B "$src/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON >&2
    cmake --build "$src/build" -j "$JOBS" >&2
    cmake --install "$src/build" >&2
    rm -rf "$(dirname "$src")"
}

# libdeflate's own makefile targets the host; its library is plain C, so the
# sources are compiled directly: the portable files plus the x86 ones.
build_libdeflate() {
    local version="$1" prefix="$2" src objs=()
    src="$(fetch_source libdeflate "$version")"
    mkdir -p "$src/obj" "$prefix/lib" "$prefix/include"
    for c in "$src"/lib/*.c "$src"/lib/x86/*.c; do
        local o="$src/obj/$(basename "$c" .c).o"
        $TRIPLE-gcc-posix -O2 -std=c99 -I"$src" -c "$c" -o "$o"
        objs+=("$o")
    done
    $TRIPLE-gcc-ar-posix rcs "$prefix/lib/libdeflate.a" "${objs[@]}"
    cp "$src/libdeflate.h" "$prefix/include/"
    rm -rf "$(dirname "$src")"
}

# A CMake project of the source package built as static libraries.
build_cmake_package() {
    local pkg="$1" version="$2" prefix="$3" src
    shift 3
    src="$(fetch_source "$pkg" "$version")"
    cmake -S "$src" -B "$src/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >&2
    cmake --build "$src/build" -j "$JOBS" >&2
    cmake --install "$src/build" >&2
    rm -rf "$(dirname "$src")"
}

build_meshoptimizer() {
    build_cmake_package meshoptimizer "$1" "$2" -DMESHOPT_BUILD_SHARED_LIBS=OFF
}

# WAV only: the FLAC and MP3 codecs are further libraries of their own.
build_libsndfile() {
    build_cmake_package libsndfile "$1" "$2" -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
        -DBUILD_REGTEST=OFF
}

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ensure_sources
prefixes=()
for pkg in googletest libdeflate meshoptimizer libsndfile; do
    version="$(source_version "$pkg")"
    prefix="$CACHE/$pkg-$version"
    if [ ! -f "$prefix/.built" ]; then
        echo "windows-deps: compilando $pkg $version para Windows" >&2
        rm -rf "$prefix"
        "build_$pkg" "$version" "$prefix"
        touch "$prefix/.built"
    fi
    prefixes+=("$prefix")
done
# Header-only libraries are used as Debian installs them: one prefix whose
# include folder links to them (the build adds it to the include path).
headers="$CACHE/headers-only"
mkdir -p "$headers/include"
for lib in stb; do
    ln -sfn "/usr/include/$lib" "$headers/include/$lib"
done
touch "$headers/.headers-only"
prefixes+=("$headers")
(IFS=';'; echo "${prefixes[*]}")
