#pragma once

#include <cstddef>
#include <vector>

#include "veldra/data/Array.hpp"

// The arrays that one adapter call holds: filled in order, released in the
// same order when the run is destroyed.
class ArrayRun {
 public:
  ArrayRun() = default;
  ArrayRun(const ArrayRun&) = delete;
  ArrayRun& operator=(const ArrayRun&) = delete;
  ~ArrayRun() {
    for (veldra::data::Array& array : arrays_) {
      veldra::data::Array released(std::move(array));
    }
  }

  // Makes room for `count` arrays; a negative count, taken as unsigned,
  // fails with std::length_error.
  void reserve(std::size_t count) { arrays_.reserve(count); }
  void push_back(veldra::data::Array array) { arrays_.push_back(std::move(array)); }

  veldra::data::Array* begin() noexcept { return arrays_.data(); }
  veldra::data::Array* end() noexcept { return arrays_.data() + arrays_.size(); }
  std::size_t size() const noexcept { return arrays_.size(); }

 private:
  std::vector<veldra::data::Array> arrays_;
};
