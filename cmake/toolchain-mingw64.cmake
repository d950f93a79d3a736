# Cross-builds the tree for 64-bit Windows with Debian's mingw-w64 compilers.
# The posix-thread variant gives std::thread and std::mutex; the C and C++
# runtimes and winpthread are linked statically so every .exe runs on its own,
# under Wine or on Windows, without DLLs next to it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORIN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORIN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORIN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORIN_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QUORIN_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUORIN_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and packages are looked up only in the mingw sysroot and in the
# cache of third-party libraries built by scripts/windows-deps.sh, never among
# the Linux ones.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORIN_MINGW_TRIPLE})
if(QUORIN_MINGW_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${QUORIN_MINGW_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# add_test() runs the cross-built programs under Wine, through a script that
# hands CTest their output only when they have ended.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test.sh)

# pkg-config reads only the .pc files of that cache, never the Linux ones.
# CMake reads this file again for its compiler checks, in the same process and
# without our cache variables: the environment is set only when the cache's
# folders are known, or those checks would empty it for the whole configure.
if(QUORIN_MINGW_PREFIX)
    set(QUORIN_MINGW_PKG_CONFIG_DIRS)
    foreach(prefix IN LISTS QUORIN_MINGW_PREFIX)
        list(APPEND QUORIN_MINGW_PKG_CONFIG_DIRS "${prefix}/lib/pkgconfig")
    endforeach()
    string(JOIN ":" QUORIN_MINGW_PKG_CONFIG_PATH ${QUORIN_MINGW_PKG_CONFIG_DIRS})
    set(ENV{PKG_CONFIG_LIBDIR} "${QUORIN_MINGW_PKG_CONFIG_PATH}")
    set(ENV{PKG_CONFIG_PATH} "")
endif()
