#pragma once
// A flat array with value semantics whose storage is shared between copies
// until one of them writes. Undo keeps whole scene copies; a 2048 x 2048 terrain
// carries tens of megabytes of samples, and sharing them is what keeps a deep
// history affordable while every copy still behaves as an independent value.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorin::core {

// Storage of at least this many bytes is kept for reuse when released (up to
// a bounded total) and handed to the next request of the very same size, from
// any thread. An edit of a large terrain detaches whole grids; made on a
// worker thread (an authoring job), each such copy otherwise landed in pages
// fresh from the system, and faulting them in cost more than the edit itself.
inline constexpr std::size_t RecycledGridBytes = std::size_t{1} << 20;
void* TakeGridStorage(std::size_t bytes);
void GiveGridStorage(void* storage, std::size_t bytes) noexcept;

// Copies `bytes` bytes from `from` to `to` (not overlapping) with stores that
// go straight to memory past the caches where the processor has them: a
// destination nobody reads soon (the bulk of a detached terrain grid, the
// samples an edit keeps for its undo) is then written without first being
// read in, and without pushing out of the caches what is read next. The
// stores are ordered with the ones that follow only after
// FinishGridStreams(), which the copier calls before it writes the
// destination again or hands it on. The result is memcpy's.
void StreamGridBytes(void* to, const void* from, std::size_t bytes) noexcept;
void FinishGridStreams() noexcept;

// A run of elements [first, end) of a grid.
struct GridRange {
    std::size_t first = 0, end = 0;
};

// Leaves elements added by resize(n) uninitialised: a grid that is about to be
// filled from a file or a computation would otherwise be written twice, and
// for a 2048 x 2048 terrain that second pass is a visible part of loading.
template <class T, bool Recycle = true>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U, Recycle>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U, Recycle>&) noexcept {}

    T* allocate(std::size_t n) {
        if (Recycled(n)) return static_cast<T*>(TakeGridStorage(n * sizeof(T)));
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (Recycled(n)) {
            GiveGridStorage(p, n * sizeof(T));
        } else {
            std::allocator<T>::deallocate(p, n);
        }
    }

    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

private:
    static bool Recycled(std::size_t n) {
        return Recycle && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
               n <= static_cast<std::size_t>(-1) / sizeof(T) &&
               n * sizeof(T) >= RecycledGridBytes;
    }
};

// The storage of a grid; resize(n) without a value leaves the new elements
// unset, so callers write every one of them.
template <class T>
using GridVector = std::vector<T, UninitializedAllocator<T>>;

// Values cut out of a grid (an edit's window of samples): unset when resized,
// as a grid's, but from the ordinary heap, so that a window the size of a
// whole grid never takes the storage kept for the next grid.
template <class T>
using WindowVector = std::vector<T, UninitializedAllocator<T, false>>;

template <class T>
class SharedGrid {
public:
    using value_type = T;
    using const_iterator = const T*;

    SharedGrid() = default;
    SharedGrid(const SharedGrid& other) noexcept : block_(other.block_) { Acquire(); }
    SharedGrid(SharedGrid&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedGrid& operator=(const SharedGrid& other) noexcept {
        if (block_ != other.block_) {
            Block* old = block_;
            block_ = other.block_;
            Acquire();
            Release(old);
        }
        return *this;
    }
    SharedGrid& operator=(SharedGrid&& other) noexcept {
        if (this != &other) Release(std::exchange(block_, std::exchange(other.block_, nullptr)));
        return *this;
    }
    ~SharedGrid() { Release(block_); }

    SharedGrid(std::vector<T> values) { assign(std::move(values)); }
    SharedGrid(GridVector<T> values) { assign(std::move(values)); }
    SharedGrid(std::initializer_list<T> values) { assign(GridVector<T>(values)); }
    SharedGrid(std::size_t count, const T& value) { assign(GridVector<T>(count, value)); }

    std::size_t size() const { return block_ ? block_->values.size() : 0; }
    bool empty() const { return size() == 0; }
    const T* data() const { return block_ ? block_->values.data() : nullptr; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T& operator[](std::size_t i) const { return block_->values[i]; }

    // The writable array; detaches from every other copy first. Pointers into
    // the storage obtained before stay valid only in the copies that did not write.
    GridVector<T>& Edit() {
        if (!block_) {
            block_ = new Block(GridVector<T>());
        } else if (block_->owners.load(std::memory_order_acquire) != 1) {
            Block* own = new Block(GridVector<T>(block_->values));
            Release(std::exchange(block_, own));
        }
        return block_->values;
    }

    // As Edit(), for a writer about to work on the elements of `warm` only (a
    // road's corridor in a terrain): a copy made to detach goes past the
    // caches, and then `warm` is copied once more with ordinary stores, so
    // the writer finds its elements cached instead of tens of megabytes that
    // nobody reads soon. Ranges past the end are cut at it.
    GridVector<T>& EditAround(const std::vector<GridRange>& warm) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (block_ && block_->owners.load(std::memory_order_acquire) != 1) {
            const std::size_t count = block_->values.size();
            GridVector<T> copy;
            copy.resize(count);
            if (count != 0) {
                const T* from = block_->values.data();
                StreamGridBytes(copy.data(), from, count * sizeof(T));
                FinishGridStreams();
                for (const GridRange& range : warm) {
                    const std::size_t end = std::min(range.end, count);
                    const std::size_t first = std::min(range.first, end);
                    std::memcpy(copy.data() + first, from + first, (end - first) * sizeof(T));
                }
            }
            Block* own = new Block(std::move(copy));
            Release(std::exchange(block_, own));
        }
        return Edit();
    }

    // Writes element i (detaching first); prefer Edit() in loops.
    void Set(std::size_t i, const T& value) { Edit()[i] = value; }

    void assign(GridVector<T> values) {
        Block* fresh = values.empty() ? nullptr : new Block(std::move(values));
        Release(std::exchange(block_, fresh));
    }
    void assign(std::initializer_list<T> values) { assign(GridVector<T>(values)); }
    template <class Allocator>
    void assign(const std::vector<T, Allocator>& values) {
        assign(GridVector<T>(values.begin(), values.end()));
    }
    void clear() { Release(std::exchange(block_, nullptr)); }
    void resize(std::size_t count, const T& value = T()) {
        if (count == 0) {
            clear();
        } else if (count != size()) {
            Edit().resize(count, value);
        }
    }

    // A copy of the values as an ordinary vector.
    std::vector<T> ToVector() const {
        return block_ ? std::vector<T>(begin(), end()) : std::vector<T>();
    }

    // Whether both hold the very same storage (a cheap equality shortcut).
    bool SharesStorageWith(const SharedGrid& other) const {
        return block_ != nullptr && block_ == other.block_;
    }

    // Element by element, so a NaN is unequal even to itself.
    bool operator==(const SharedGrid& other) const {
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }

private:
    // The storage with the number of grids that hold it. A copy may be read and
    // dropped on another thread; its drop releases, and the acquiring read in
    // Edit() that finds a single owner makes every read of a dropped copy
    // happen before the in-place writes that follow.
    struct Block {
        explicit Block(GridVector<T> v) : values(std::move(v)) {}
        std::atomic<std::size_t> owners{1};
        GridVector<T> values;
    };

    void Acquire() noexcept {
        if (block_) block_->owners.fetch_add(1, std::memory_order_relaxed);
    }
    static void Release(Block* block) noexcept {
        if (block && block->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
    }

    Block* block_ = nullptr;  // null while empty
};

}  // namespace quorin::core
