#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build from Debian's own source
# packages with the mingw-w64 compilers, once per package version, into a cache
# outside the tree (~/.cache/quorin-mingw/<package>-<version>). Prints the
# install prefixes, separated by ';', for CMAKE_FIND_ROOT_PATH.
#   windows-deps.sh          what the CI set of Windows suites links: googletest,
#                            libdeflate and meshoptimizer
#   windows-deps.sh --all    also libsndfile with its codecs, for the whole tree
#                            (the game's sound; none of the CI set links it, and
#                            its seven packages were most of this step's time
#                            in a cold run)
set -euo pipefail

WITH_SOUND=0
for arg in "$@"; do
    case "$arg" in
        --all) WITH_SOUND=1 ;;
        *)
            echo "uso: $0 [--all]" >&2
            exit 2
            ;;
    esac
done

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
    if ! (cd "$work" && apt-get source -qq "$pkg=$version" >/dev/null 2>&1); then
        unpack_fetched "$work"
    fi
    find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1
}

# The archive lacks the upstream signature (.orig.tar.*.asc) that some source
# packages (mpg123) list, and apt-get source then stops before unpacking. Every
# file it did fetch was checked against the signed index, so those are
# unpacked here as dpkg-source would: upstream tarball, debian folder, patches.
unpack_fetched() {
    local work="$1" orig debian dir
    orig="$(find "$work" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' | head -n1)"
    debian="$(find "$work" -maxdepth 1 -name '*.debian.tar.*' | head -n1)"
    if [ -z "$orig" ] || [ -z "$debian" ]; then
        echo "windows-deps: nao foi possivel obter o codigo-fonte de $(basename "$work")" >&2
        return 1
    fi
    dir="$work/source"
    mkdir -p "$dir"
    tar -xf "$orig" -C "$dir" --strip-components=1
    tar -xf "$debian" -C "$dir"
    if [ -f "$dir/debian/patches/series" ]; then
        local patch
        while read -r patch _; do
            case "$patch" in '' | '#'*) continue ;; esac
            patch -s -p1 -d "$dir" <"$dir/debian/patches/$patch" >&2
        done <"$dir/debian/patches/series"
    fi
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

# The codecs behind libsndfile's FLAC and MP3 (and the Ogg family it will not
# build without). Each finds the ones it needs through QUORIN_MINGW_PREFIX.
# Stack protection and fortified sources would need mingw's libssp at every
# link; the programs, tests and documents of each package are skipped.
build_libogg() {
    build_cmake_package libogg "$1" "$2" -DINSTALL_DOCS=OFF
}

build_libvorbis() {
    build_cmake_package libvorbis "$1" "$2" -DQUORIN_MINGW_PREFIX="$(codec_prefixes libogg)"
}

build_flac() {
    build_cmake_package flac "$1" "$2" -DQUORIN_MINGW_PREFIX="$(codec_prefixes libogg)" \
        -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
        -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
}

# The release tarball leaves out opus_buildtype.cmake, which only picks a
# default build type; the build type is given here, so an empty one does.
build_opus() {
    local version="$1" prefix="$2" src
    src="$(fetch_source opus "$version")"
    touch "$src/opus_buildtype.cmake"
    cmake -S "$src" -B "$src/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_TESTING=OFF -DOPUS_BUILD_PROGRAMS=OFF -DOPUS_STACK_PROTECTOR=OFF >&2
    cmake --build "$src/build" -j "$JOBS" >&2
    cmake --install "$src/build" >&2
    rm -rf "$(dirname "$src")"
}

# Its CMake build (ports/cmake) configures far faster than its autotools one;
# only the decoding library is wanted, not the player and its output library.
build_mpg123() {
    local version="$1" prefix="$2" src
    src="$(fetch_source mpg123 "$version")"
    cmake -S "$src/ports/cmake" -B "$src/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF -DNETWORK=OFF >&2
    cmake --build "$src/build" -j "$JOBS" >&2
    cmake --install "$src/build" >&2
    rm -rf "$(dirname "$src")"
}

# libsndfile builds its MPEG support only with lame beside mpg123, though
# nothing here encodes MP3. Its cross configure costs a minute for twenty
# files: the library's sources are compiled directly, with the few settings
# configure would find for mingw (C99 headers, IEEE floats), like libdeflate.
build_lame() {
    local version="$1" prefix="$2" src
    src="$(fetch_source lame "$version")"
    mkdir -p "$src/obj" "$prefix/lib" "$prefix/include/lame"
    printf '%s\n' VbrTag bitstream encoder fft gain_analysis id3tag lame newmdct presets \
        psymodel quantize quantize_pvt reservoir set_get tables takehiro util vbrquantize \
        version mpglib_interface |
        xargs -P "$JOBS" -I{} $TRIPLE-gcc-posix -O2 -DSTDC_HEADERS -DHAVE_STRCHR -DHAVE_MEMCPY \
            -DHAVE_ERRNO_H -DHAVE_FCNTL_H -DHAVE_INTTYPES_H -DHAVE_STDINT_H -DHAVE_LIMITS_H \
            -DTAKEHIRO_IEEE754_HACK -Dieee754_float32_t=float -I"$src/include" \
            -I"$src/libmp3lame" -w -c "$src/libmp3lame/{}.c" -o "$src/obj/{}.o"
    $TRIPLE-gcc-ar-posix rcs "$prefix/lib/libmp3lame.a" "$src"/obj/*.o
    cp "$src/include/lame.h" "$prefix/include/lame/"
    rm -rf "$(dirname "$src")"
}

# Cache folder of a package: its version, and for libsndfile the codecs it was
# built with, so a cache made before them is not taken for this build.
package_prefix() {
    local pkg="$1" tag=""
    if [ "$pkg" = libsndfile ]; then tag="+flac+mpeg"; fi
    echo "$CACHE/$pkg-$(source_version "$pkg")$tag"
}

# Install prefixes of the named packages as this run uses them, ';'-separated.
codec_prefixes() {
    local pkg list=()
    for pkg in "$@"; do
        list+=("$(package_prefix "$pkg")")
    done
    (IFS=';'; echo "${list[*]}")
}

# WAV from its own code; FLAC through libFLAC and MP3 through mpg123 (lame
# only because libsndfile takes MPEG support as a pair). libFLAC's header
# declares its functions as DLL imports unless told the library is static.
build_libsndfile() {
    build_cmake_package libsndfile "$1" "$2" -DCMAKE_C_FLAGS="-DFLAC__NO_DLL" \
        -DQUORIN_MINGW_PREFIX="$(codec_prefixes libogg libvorbis flac opus mpg123 lame)" \
        -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF
}

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
ensure_sources
prefixes=()
packages=(googletest libdeflate meshoptimizer)
# The codecs come before libsndfile, which links them.
if [ "$WITH_SOUND" = 1 ]; then packages+=(libogg libvorbis flac opus mpg123 lame libsndfile); fi
for pkg in "${packages[@]}"; do
    version="$(source_version "$pkg")"
    prefix="$(package_prefix "$pkg")"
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
