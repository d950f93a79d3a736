#include "core/platform/memory_policy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define QUORIN_TEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORIN_TEST_SANITIZER_HEAP 1
#endif
// The thresholds belong to glibc's own heap; a sanitizer brings a heap of its
// own, which keeps freed blocks aside and ignores them.
#if defined(__GLIBC__) && !defined(QUORIN_TEST_SANITIZER_HEAP)
#define QUORIN_TEST_GLIBC_HEAP 1
#endif

#if defined(QUORIN_TEST_GLIBC_HEAP)
namespace {

constexpr std::size_t kBlock = std::size_t{16} << 20;
constexpr std::size_t kPage = 4096;

long ThreadMinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Allocates the block, writes one byte in every page and frees it; false when
// the allocation failed.
bool TouchAndFreeBlock() {
    char* block = static_cast<char*>(std::malloc(kBlock));
    if (block == nullptr) return false;
    volatile char* pages = block;
    for (std::size_t i = 0; i < kBlock; i += kPage) pages[i] = 1;
    std::free(block);
    return true;
}

}  // namespace
#endif

// A worker thread's second large block reuses the memory of its first, as
// the asset studio's repeated compiles on workers need: without the setting
// the first block's pages go back to the system when it is freed, and the
// second faults all 4096 of them in again.
TEST(MemoryPolicy, WorkerThreadReusesFreedBlockWithoutFaultingItIn) {
#if !defined(QUORIN_TEST_GLIBC_HEAP)
    GTEST_SKIP() << "Só a heap da glibc, sem sanitizador, tem estes limiares.";
#else
    ASSERT_TRUE(quorin::core::platform::KeepFreedMemoryForReuse());
    bool allocated = false;
    long faults = -1;
    std::thread worker([&] {
        allocated = TouchAndFreeBlock();
        const long before = ThreadMinorFaults();
        allocated = allocated && TouchAndFreeBlock();
        faults = ThreadMinorFaults() - before;
    });
    worker.join();
    ASSERT_TRUE(allocated);
    // A few faults are the allocator's own bookkeeping; a block faulted in
    // again would be thousands.
    EXPECT_LT(faults, 64) << "páginas faltando na segunda alocação: " << faults;
#endif
}
