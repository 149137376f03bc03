// Fixed-capacity arrays numbered from 1, so that formulas read as they are written:
// mass(i), x(d, i), dwdx(d, k).
//
// Storage is allocated once, zero-filled, when the array is made, and never grows. Every array
// carries its name, so that a capacity stop can say which array and which index it was.
// Writers that place data at computed indices (boundary slots, loaded particles, pairs) call
// `require` before the write. In builds with TESSOLA_CHECKED every access is range-checked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

namespace tessola {

// Stops the program: an index outside an array's capacity (see fatal.hpp).
[[noreturn]] void fatal_index(const char* array_name, long long index, long long capacity);

#ifdef TESSOLA_CHECKED
#define TESSOLA_CHECK_INDEX(i, cap) \
  do {                              \
    if ((i) < 1 || (i) > (cap)) fatal_index(name_, (i), (cap)); \
  } while (0)
#else
#define TESSOLA_CHECK_INDEX(i, cap) \
  do {                              \
  } while (0)
#endif

// One value per index 1..capacity.
template <class T>
class Arr {
 public:
  Arr(const char* name, int capacity)
      : data_(new T[static_cast<std::size_t>(capacity > 0 ? capacity : 0)]()),
        n_(capacity > 0 ? capacity : 0),
        name_(name) {}
  Arr(const Arr& other) : Arr(other.name_, other.n_) { std::copy_n(other.data_.get(), n_, data_.get()); }
  Arr& operator=(const Arr& other) {
    if (this != &other) {
      if (other.n_ != n_) {
        data_.reset(new T[static_cast<std::size_t>(other.n_)]());
        n_ = other.n_;
      }
      std::copy_n(other.data_.get(), n_, data_.get());
    }
    return *this;
  }
  Arr(Arr&&) noexcept = default;
  Arr& operator=(Arr&&) noexcept = default;

  T& operator()(int i) {
    TESSOLA_CHECK_INDEX(i, n_);
    return data_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i) const {
    TESSOLA_CHECK_INDEX(i, n_);
    return data_[static_cast<std::size_t>(i - 1)];
  }

  int capacity() const { return n_; }
  const char* name() const { return name_; }
  // Stops the program unless i lies in 1..capacity.
  void require(int i) const {
    if (i < 1 || i > n_) fatal_index(name_, i, n_);
  }
  // Zero-based access to the storage, for tight loops over a whole range.
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }

 private:
  std::unique_ptr<T[]> data_;
  int n_;
  const char* name_;
};

// D components per index: a(d, i), d = 1..D, i = 1..capacity. The D components of one index are
// adjacent in memory (the position of one particle is one cache line, not D).
template <class T, int D>
class Arr2 {
 public:
  Arr2(const char* name, int capacity)
      : data_(new T[static_cast<std::size_t>(capacity > 0 ? capacity : 0) * D]()),
        n_(capacity > 0 ? capacity : 0),
        name_(name) {}
  Arr2(const Arr2& other) : Arr2(other.name_, other.n_) {
    std::copy_n(other.data_.get(), static_cast<std::size_t>(n_) * D, data_.get());
  }
  Arr2& operator=(const Arr2& other) {
    if (this != &other) {
      if (other.n_ != n_) {
        data_.reset(new T[static_cast<std::size_t>(other.n_) * D]());
        n_ = other.n_;
      }
      std::copy_n(other.data_.get(), static_cast<std::size_t>(n_) * D, data_.get());
    }
    return *this;
  }
  Arr2(Arr2&&) noexcept = default;
  Arr2& operator=(Arr2&&) noexcept = default;

  T& operator()(int d, int i) {
    TESSOLA_CHECK_INDEX(d, D);
    TESSOLA_CHECK_INDEX(i, n_);
    return data_[static_cast<std::size_t>(i - 1) * D + static_cast<std::size_t>(d - 1)];
  }
  const T& operator()(int d, int i) const {
    TESSOLA_CHECK_INDEX(d, D);
    TESSOLA_CHECK_INDEX(i, n_);
    return data_[static_cast<std::size_t>(i - 1) * D + static_cast<std::size_t>(d - 1)];
  }
  // The D components of index i, as a pointer to the first.
  T* at(int i) {
    TESSOLA_CHECK_INDEX(i, n_);
    return &data_[static_cast<std::size_t>(i - 1) * D];
  }
  const T* at(int i) const {
    TESSOLA_CHECK_INDEX(i, n_);
    return &data_[static_cast<std::size_t>(i - 1) * D];
  }

  int capacity() const { return n_; }
  const char* name() const { return name_; }
  void require(int i) const {
    if (i < 1 || i > n_) fatal_index(name_, i, n_);
  }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }

 private:
  std::unique_ptr<T[]> data_;
  int n_;
  const char* name_;
};

// A small vector of D components numbered from 1: coordinate differences, kernel gradients.
template <int D>
struct Vec {
  double v[D] = {};
  double& operator()(int d) { return v[d - 1]; }
  double operator()(int d) const { return v[d - 1]; }
};

}  // namespace tessola
