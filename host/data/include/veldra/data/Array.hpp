#pragma once

#include <cstddef>

#include "veldra/data/ArrayType.hpp"

namespace veldra::data {

namespace detail {
struct ArrayImpl;
}

// A reference-counted handle to one host array. Copies share the array; when
// the last handle goes, the array is freed. An array handle as the plug-in
// interface passes it around is an untyped pointer to the shared array.
class Array {
 public:
  // A default array: an empty (0 by 0) double array of its own.
  // Throws detail::ArrayException when it cannot be allocated.
  Array();

  // Takes over one reference that the caller holds on `handle` (the caller
  // gives it up). `handle` must name a live array.
  explicit Array(void* handle) noexcept;

  // Makes a new handle that shares `handle`'s array; the caller keeps its own
  // reference.
  static Array shared(void* handle) noexcept;

  Array(const Array& other) noexcept;
  Array(Array&& other) noexcept;
  // Both forms drop one reference on the array this handle held before.
  Array& operator=(const Array& other) noexcept;
  Array& operator=(Array&& other) noexcept;
  ~Array();

  ArrayType getType() const noexcept;
  ArrayDims getDimensions() const;
  std::size_t getNumberOfElements() const noexcept;

  // The untyped handle of the array, still owned by this object.
  void* handle() const noexcept;

  // A new reference on the array, as an untyped handle that the receiver
  // takes over (for instance with Array(void*)).
  void* newReference() const noexcept;

 protected:
  // Gives this handle an array of its own when it shares one, so that writing
  // through it changes no other handle's elements. Throws ArrayException when
  // the copy cannot be allocated.
  void unshare();
  void* elements() const noexcept;

  detail::ArrayImpl* impl_;  // never null, except in a moved-from handle
};

}  // namespace veldra::data
