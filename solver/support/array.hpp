// Fixed-capacity arrays numbered from 1, so that formulas read as they are written:
// mass(i), x(d, i), dwdx(d, k).
//
// Storage is allocated once, zero-filled, when the array is made, and never grows. It comes from
// calloc: the system hands out its zero pages only when they are first touched, so the memory a
// run occupies follows the particles and pairs it holds, not the capacities. Every array carries
// its name, so that a capacity stop can say which array and which index it was.
// Writers that place data at computed indices (boundary slots, loaded particles, pairs) call
// `require` before the write. In builds with TESSOLA_CHECKED every access is range-checked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace tessola {

// Stops the program: an index outside an array's capacity (see fatal.hpp).
[[noreturn]] void fatal_index(const char* array_name, long long index, long long capacity);

#ifdef TESSOLA_CHECKED
#define TESSOLA_CHECK_INDEX(i, cap) \
  do {                              \
    if ((i) < 1 || (i) > (cap)) fatal_index(this->name_, (i), (cap)); \
  } while (0)
#else
#define TESSOLA_CHECK_INDEX(i, cap) \
  do {                              \
  } while (0)
#endif

namespace array_detail {

// The storage of an array: Width values per index 1..capacity, zero-filled, with the array's name.
// A copy has the other's capacity and values.
template <class T, int Width>
class Storage {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                "arrays hold plain numbers, whose zero is all bits zero");

 public:
  Storage(const char* name, int capacity)
      : data_(allocate(size_of(capacity))), n_(capacity > 0 ? capacity : 0), name_(name) {}
  Storage(const Storage& other) : Storage(other.name_, other.n_) {
    std::copy_n(other.data_.get(), size_of(n_), data_.get());
  }
  Storage& operator=(const Storage& other) {
    if (this != &other) {
      if (other.n_ != n_) {
        data_.reset(allocate(size_of(other.n_)));
        n_ = other.n_;
      }
      std::copy_n(other.data_.get(), size_of(n_), data_.get());
    }
    return *this;
  }
  Storage(Storage&&) noexcept = default;
  Storage& operator=(Storage&&) noexcept = default;

  int capacity() const { return n_; }
  const char* name() const { return name_; }
  // Stops the program unless i lies in 1..capacity.
  void require(int i) const {
    if (i < 1 || i > n_) fatal_index(name_, i, n_);
  }
  // Zero-based access to the storage, for tight loops over a whole range.
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }

 protected:
  static std::size_t size_of(int capacity) { return static_cast<std::size_t>(capacity > 0 ? capacity : 0) * Width; }

  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  // Zero-filled values; one value at least, so that an empty array has an address too. Memory
  // that the system refuses is std::bad_alloc, as for any other allocation.
  static T* allocate(std::size_t values) {
    void* p = std::calloc(values > 0 ? values : 1, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }

  std::unique_ptr<T[], Free> data_;
  int n_;
  const char* name_;
};

}  // namespace array_detail

// One value per index 1..capacity.
template <class T>
class Arr : public array_detail::Storage<T, 1> {
 public:
  using array_detail::Storage<T, 1>::Storage;

  T& operator()(int i) {
    TESSOLA_CHECK_INDEX(i, this->n_);
    return this->data_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    TESSOLA_CHECK_INDEX(i, this->n_);
    return this->data_[static_cast<std::size_t>(i - 1)];
  }
};

// D components per index: a(d, i), d = 1..D, i = 1..capacity. The D components of one index are
// adjacent in memory (the position of one particle is one cache line, not D).
template <class T, int D>
class Arr2 : public array_detail::Storage<T, D> {
 public:
  using array_detail::Storage<T, D>::Storage;

  T& operator()(int d, int i) {
    TESSOLA_CHECK_INDEX(d, D);
    TESSOLA_CHECK_INDEX(i, this->n_);
    return this->data_[static_cast<std::size_t>(i - 1) * D + static_cast<std::size_t>(d - 1)];
  }
  const T& operator()(int d, int i) const {
    TESSOLA_CHECK_INDEX(d, D);
    TESSOLA_CHECK_INDEX(i, this->n_);
    return this->data_[static_cast<std::size_t>(i - 1) * D + static_cast<std::size_t>(d - 1)];
  }
  // The D components of index i, as a pointer to the first.
  T* at(int i) {
    TESSOLA_CHECK_INDEX(i, this->n_);
    return &this->data_[static_cast<std::size_t>(i - 1) * D];
  }
  const T* at(int i) const {
    TESSOLA_CHECK_INDEX(i, this->n_);
    return &this->data_[static_cast<std::size_t>(i - 1) * D];
  }
};

// A small vector of D components numbered from 1: coordinate differences, kernel gradients.
template <int D>
struct Vec {
  double v[D] = {};
  double& operator()(int d) { return v[d - 1]; }
  double operator()(int d) const { return v[d - 1]; }
};

}  // namespace tessola
