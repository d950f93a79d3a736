#pragma once
// A flat array with value semantics whose storage is shared between copies
// until one of them writes. Undo keeps whole scene copies; a 2048 x 2048 terrain
// carries tens of megabytes of samples, and sharing them is what keeps a deep
// history affordable while every copy still behaves as an independent value.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quorin::core {

template <class T>
class SharedGrid {
public:
    using value_type = T;
    using const_iterator = const T*;

    SharedGrid() = default;
    SharedGrid(std::vector<T> values) { assign(std::move(values)); }
    SharedGrid(std::initializer_list<T> values) { assign(std::vector<T>(values)); }
    SharedGrid(std::size_t count, const T& value) { assign(std::vector<T>(count, value)); }

    std::size_t size() const { return data_ ? data_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T* data() const { return data_ ? data_->data() : nullptr; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    const T& operator[](std::size_t i) const { return (*data_)[i]; }

    // The writable array; detaches from every other copy first. Pointers into
    // the storage obtained before stay valid only in the copies that did not write.
    std::vector<T>& Edit() {
        if (!data_) {
            data_ = std::make_shared<std::vector<T>>();
        } else if (data_.use_count() > 1) {
            data_ = std::make_shared<std::vector<T>>(*data_);
        }
        return *data_;
    }

    // Writes element i (detaching first); prefer Edit() in loops.
    void Set(std::size_t i, const T& value) { Edit()[i] = value; }

    void assign(std::vector<T> values) {
        if (values.empty()) {
            data_.reset();
        } else {
            data_ = std::make_shared<std::vector<T>>(std::move(values));
        }
    }
    void clear() { data_.reset(); }
    void resize(std::size_t count, const T& value = T()) {
        if (count == 0) {
            data_.reset();
        } else if (count != size()) {
            Edit().resize(count, value);
        }
    }

    // A copy of the values as an ordinary vector.
    std::vector<T> ToVector() const { return data_ ? *data_ : std::vector<T>(); }

    // Whether both hold the very same storage (a cheap equality shortcut).
    bool SharesStorageWith(const SharedGrid& other) const {
        return data_ != nullptr && data_ == other.data_;
    }

    // Element by element, so a NaN is unequal even to itself.
    bool operator==(const SharedGrid& other) const {
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }

private:
    std::shared_ptr<std::vector<T>> data_;  // null while empty
};

}  // namespace quorin::core
