# Compiler rules shared by every target of the tree.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

find_program(QUORIN_CCACHE ccache)
if(QUORIN_CCACHE)
    # The test programs of the sanitizer trees share a precompiled header; ccache
    # caches their objects only when told that the header's timestamps and
    # predefined macros may be trusted.
    set(quorin_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${QUORIN_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${quorin_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${quorin_launcher})
endif()

option(QUORIN_WERROR "Treat warnings as errors" OFF)
set(QUORIN_SANITIZE "" CACHE STRING "Sanitizers: empty, 'address,undefined' or 'thread'")
# Libraries compiled as batches of this many sources per unit (0: one unit per
# source). The test command's throwaway trees use it: most of a cold build is
# the same headers parsed again for every source. Batched sources share one
# unit, so the file-local helpers of one library's sources need names of their
# own, or one shared definition in a header; two of one name and signature
# stop the build there.
set(QUORIN_UNITY 0 CACHE STRING "Library sources per compiled unit (0: no batching)")
# A class defined in a batched source looks to GCC as if it came from a header,
# and one holding a file-local type then draws this warning meant for headers.
if(QUORIN_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# No contraction into fused multiply-add and no value-changing optimisations:
# the deterministic math and everything built on it depends on this.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math -fno-strict-aliasing)
if(QUORIN_WERROR)
    add_compile_options(-Werror)
endif()
# GCC 12's optimiser reports overlapping and out-of-bounds copies inside
# libstdc++'s own string concatenation and vector insertion that cannot happen
# (gone in GCC 13). The sanitizer trees, built with clang, keep the real checks.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    add_compile_options(-Wno-restrict -Wno-array-bounds -Wno-stringop-overflow)
endif()

if(QUORIN_SANITIZE)
    add_compile_options(-fsanitize=${QUORIN_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${QUORIN_SANITIZE})
    if(QUORIN_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# The fuzz tree instruments every library for coverage; only the fuzz targets
# themselves link libFuzzer's main.
if(QUORIN_BUILD_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)

# The library and program folders, in dependency order: a folder may only use
# the ones listed before it. Tests mirror the same folders below tests/.
set(QUORIN_FOLDERS
    core/foundation
    core/platform
    core/scene
    core/partition
    core/rhi
    core/gpu_assets
    core/render
    core/physics
    asset_pipeline
    core/script
    core/runtime
    core/world
    core/script_host
    ui
    authoring
    studio
    mcp
    script_tool
    asset_studio
    launcher
    servers
    server_ctl
)

# The Windows build (cmake/toolchain-mingw64.cmake): every folder, each OS
# part taken from its `*_win32.*` files. CI builds and runs what checks the
# Windows layer and the results that must be bit-identical: the suites of the
# platform layer (files, processes, the window with OpenGL and its input), the
# channels, the console programs end to end and the servers' layer, with the
# foundation and the script machine beneath them, and only the libraries and
# programs those suites need (the target quorin_windows_ci). A second full
# engine build would double a cold run's compile time for suites whose code
# the Linux tree already runs. QUORIN_WINDOWS_ALL_SUITES builds everything and
# adds every other suite whose test peers exist for Windows (the renderer on
# Direct3D 12, the editor, the launcher and the asset studio). The suites of
# the folders in QUORIN_WINDOWS_NO_SUITES check against Linux builds of SDL2,
# assimp or libpng, and are not built for Windows.
if(WIN32)
    option(QUORIN_WINDOWS_ALL_SUITES "Windows: build every suite, not only the CI set" OFF)
    set(QUORIN_WINDOWS_CI_SUITES
        core/foundation
        core/platform
        core/rhi
        core/script
        authoring
        mcp
        script_tool
        servers
        server_ctl
    )
    set(QUORIN_WINDOWS_NO_SUITES
        core/gpu_assets
        asset_pipeline
        core/script_host
    )
    # Wide-character Win32 calls everywhere; nothing of <windows.h> we do not
    # use, and no min/max macros over std::min/std::max. Windows 10 API level.
    add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
        _WIN32_WINNT=0x0A00)
    # Header-only libraries, as Debian installs them (scripts/windows-deps.sh).
    foreach(prefix IN LISTS QUORIN_MINGW_PREFIX)
        if(EXISTS ${prefix}/.headers-only)
            include_directories(SYSTEM ${prefix}/include)
        endif()
    endforeach()
endif()

# Adds each listed folder that already holds a CMakeLists.txt.
function(quorin_add_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# Collects the sources of the current folder (recursively), keeping only the
# files of the operating system being built: `*_win32.*` on Windows,
# `*_posix.*` and `*_sdl.*` elsewhere. A subfolder with a CMakeLists.txt of
# its own is a library of its own, and its sources are left to it.
function(quorin_collect_sources out_var)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(TRANSFORM nested REPLACE "CMakeLists\\.txt$" "")
    set(kept)
    foreach(f IN LISTS found)
        set(owned_elsewhere OFF)
        foreach(folder IN LISTS nested)
            string(FIND "${f}" "${folder}" at)
            if(at EQUAL 0)
                set(owned_elsewhere ON)
            endif()
        endforeach()
        if(owned_elsewhere)
            continue()
        endif()
        get_filename_component(stem ${f} NAME_WE)
        if(WIN32 AND (stem MATCHES "_posix$" OR stem MATCHES "_sdl$"))
            continue()
        endif()
        if(NOT WIN32 AND stem MATCHES "_win32$")
            continue()
        endif()
        list(APPEND kept ${f})
    endforeach()
    set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

# quorin_batch_sources(<target>)
# In the test trees (QUORIN_UNITY) compiles the target's sources in batches;
# called where the target is made, once every source is on it.
# <windows.h> declares plain names (Rectangle, DrawText, ...) that would hide
# ours in the portable files batched after it, so Windows-only files and any
# other file that includes it stay apart.
function(quorin_batch_sources target)
    if(NOT QUORIN_UNITY)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${QUORIN_UNITY})
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        set(apart OFF)
        if(source MATCHES "_win32\\.c(pp)?$")
            set(apart ON)
        elseif(source MATCHES "\\.c(pp)?$")
            file(STRINGS ${source} windows REGEX "#include <windows\\.h>" LIMIT_COUNT 1)
            if(windows)
                set(apart ON)
            endif()
        endif()
        if(apart)
            set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# quorin_hot_sources(<file>...)
# Sources of the current folder that every editor start runs over a whole
# terrain and that read no outside input. In the sanitizer trees they are
# optimised and carry no fuzzing coverage counters (the sanitizers' checks
# stay): at -O1 with the counters, the sample's sectors took tens of
# processor-seconds to open, which every suite that starts an editor waited
# for. The fuzz targets lose nothing: no reader of outside input is here.
function(quorin_hot_sources)
    if(NOT (QUORIN_SANITIZE OR QUORIN_BUILD_FUZZ))
        return()
    endif()
    set(options -O2)
    if(QUORIN_BUILD_FUZZ)
        list(APPEND options -fno-sanitize=fuzzer-no-link)
    endif()
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${options}"
        SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# quorin_add_library(<name> [DEPS <targets>...])
# Makes the static library quorin_<name> from every source of the current
# folder. Includes are written from the tree root: "core/foundation/json.h".
function(quorin_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    quorin_collect_sources(sources)
    if(sources)
        add_library(quorin_${name} STATIC ${sources})
        quorin_batch_sources(quorin_${name})
        target_include_directories(quorin_${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(quorin_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    else()
        # Headers only, for now.
        add_library(quorin_${name} INTERFACE)
        target_include_directories(quorin_${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(quorin_${name} INTERFACE ${ARG_DEPS} Threads::Threads)
    endif()
endfunction()

# In the sanitizer trees the test programs' own code is compiled without
# optimisation, without line tables and without the fuzzers' coverage
# counters: the libraries under test keep all three, and the test files
# (large functions of expanded assertions) compile in half the time, which is
# most of what a cold test run spends. A sanitizer's report names a test
# file's functions without their lines; the libraries' frames keep theirs,
# and an assertion's message has its own file and line.
function(quorin_lighten_test_build target)
    if(QUORIN_SANITIZE OR QUORIN_BUILD_FUZZ)
        target_compile_options(${target} PRIVATE -O0 -g0)
    endif()
    if(QUORIN_BUILD_FUZZ)
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()

# quorin_test_definitions(<target> NAME="value"...)
# A test program's compile definitions. A value that is a path in the build
# tree or in the checkout reaches the code as quorin::test::Place("@b/...") or
# ("@s/..."), which the program resolves from where it runs (see
# tests/support/test_place.h): a command line that names the checkout's own
# path would make every object of a fresh clone elsewhere miss the compiler
# cache. Other values, and every value of the Windows build (whose programs
# run under Wine), stay the string they were.
function(quorin_test_definitions target)
    set(definitions)
    set(placed FALSE)
    foreach(entry IN LISTS ARGN)
        if(NOT WIN32 AND entry MATCHES "^([A-Za-z0-9_]+)=\"(.*)\"$")
            set(name ${CMAKE_MATCH_1})
            set(value ${CMAKE_MATCH_2})
            set(place "")
            string(FIND "${value}" "${CMAKE_BINARY_DIR}/" in_build)
            string(FIND "${value}" "${PROJECT_SOURCE_DIR}/" in_source)
            if(value MATCHES "^\\$<TARGET_FILE:[^>]+>$")
                set(place "@b/$<PATH:RELATIVE_PATH,${value},${CMAKE_BINARY_DIR}>")
            elseif(in_build EQUAL 0)
                file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${value})
                set(place "@b/${relative}")
            elseif(in_source EQUAL 0)
                file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${value})
                set(place "@s/${relative}")
            endif()
            if(place)
                list(APPEND definitions "${name}=::quorin::test::Place(\"${place}\")")
                set(placed TRUE)
                continue()
            endif()
        endif()
        list(APPEND definitions "${entry}")
    endforeach()
    target_compile_definitions(${target} PRIVATE ${definitions})
    if(placed)
        target_compile_options(${target} PRIVATE
            "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/test_place.h")
        target_link_libraries(${target} PRIVATE quorin_test_support)
    endif()
endfunction()

# quorin_add_tests(DEPS <targets>... [FILES <a_test.cpp>...] [LABEL <label>])
# One test program per `*_test.cpp` of the current folder, registered with
# CTest under "<folder>/<name>". Fixtures live in the folder's `data/`.
function(quorin_add_tests)
    cmake_parse_arguments(ARG "" "LABEL" "DEPS;FILES" ${ARGN})
    if(ARG_FILES)
        list(TRANSFORM ARG_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE tests)
    else()
        file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    string(REPLACE "/" "_" prefix ${rel})
    foreach(t IN LISTS tests)
        get_filename_component(stem ${t} NAME_WE)
        set(target ${prefix}_${stem})
        add_executable(${target} ${t})
        target_link_libraries(${target} PRIVATE ${ARG_DEPS} quorin_test_support
            GTest::gtest GTest::gtest_main)
        quorin_test_definitions(${target}
            QUORIN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
        quorin_lighten_test_build(${target})
        if(TARGET quorin_test_pch)
            set(pch ${CMAKE_BINARY_DIR}/tests/support/CMakeFiles/quorin_test_pch.dir/cmake_pch.hxx.pch)
            target_compile_options(${target} PRIVATE -Winvalid-pch
                "SHELL:-Xclang -include-pch -Xclang ${pch}")
            set_property(SOURCE ${t} APPEND PROPERTY OBJECT_DEPENDS ${pch})
            add_dependencies(${target} quorin_test_pch)
        endif()
        add_test(NAME ${rel}/${stem} COMMAND ${target})
        set_tests_properties(${rel}/${stem} PROPERTIES
            ENVIRONMENT "QUORIN_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp"
            TIMEOUT 600)
        if(ARG_LABEL)
            set_tests_properties(${rel}/${stem} PROPERTIES LABELS ${ARG_LABEL})
            if(ARG_LABEL STREQUAL "tsan")
                set_property(GLOBAL APPEND PROPERTY QUORIN_TSAN_TARGETS ${target})
            endif()
        endif()
    endforeach()
endfunction()

# quorin_suite_costs(<suite>=<seconds>...)
# Gives long suites of the current folder their usual seconds as CTest's COST,
# so that they start first: a fresh tree has no times of an earlier run to
# order by, and a long suite started last ends its stage alone.
function(quorin_suite_costs)
    foreach(entry IN LISTS ARGN)
        string(REPLACE "=" ";" entry ${entry})
        list(GET entry 0 name)
        list(GET entry 1 seconds)
        if(TEST ${name})
            set_tests_properties(${name} PROPERTIES COST ${seconds})
        endif()
    endforeach()
endfunction()

# quorin_label_tests(<folder> LABEL <label> TESTS <stems>...)
# Adds a label to tests already made by quorin_add_tests; "tsan" also puts
# them in the ThreadSanitizer tree's quorin_tsan_tests target.
function(quorin_label_tests folder)
    cmake_parse_arguments(ARG "" "LABEL" "TESTS" ${ARGN})
    string(REPLACE "/" "_" prefix ${folder})
    foreach(stem IN LISTS ARG_TESTS)
        if(TARGET ${prefix}_${stem})
            set_tests_properties(${folder}/${stem} PROPERTIES LABELS ${ARG_LABEL})
            # The world editor's display suites, in every room of its
            # folder, start instrumented editors that draw with software
            # OpenGL: each counts as two of the run's processors, so a full
            # run does not starve them.
            if(ARG_LABEL STREQUAL "display" AND folder MATCHES "^studio(/|$)")
                set_tests_properties(${folder}/${stem} PROPERTIES PROCESSORS 2)
            endif()
            if(ARG_LABEL STREQUAL "tsan")
                set_property(GLOBAL APPEND PROPERTY QUORIN_TSAN_TARGETS ${prefix}_${stem})
            endif()
        endif()
    endforeach()
endfunction()

# quorin_one_sample_windows(<suite>...)
# Suites that drive a whole program and only read its state, not its pictures:
# the programs they start leave the window's four samples a pixel off
# (QUORIN_TEST_NO_MSAA), nearly half of their processor time on the
# software rasteriser. The galleries keep the window as it ships.
function(quorin_one_sample_windows)
    foreach(name IN LISTS ARGN)
        if(TEST ${name})
            set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QUORIN_TEST_NO_MSAA=1")
        endif()
    endforeach()
endfunction()

# quorin_add_fuzzer(<name> DEPS <targets>...)
# Builds fuzz_<name> from fuzz_<name>.cpp of the current folder with libFuzzer.
function(quorin_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${name}.cpp)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()
