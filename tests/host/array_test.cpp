/*
 * Tests array handles: shared ownership, copying on write, creation limits, conversion to typed
 * arrays and character text. ArrayBuilder makes the arrays, and the handles keep them alive by
 * reference. The live array count is shared by the whole process, so tests compare it with the
 * value at their own start.
 */
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "veldra/data/ArrayBuilder.hpp"
#include "veldra/data/ArrayException.hpp"
#include "veldra/data/diagnostics.hpp"

using veldra::data::Array;
using veldra::data::ArrayBuilder;
using veldra::data::ArrayDims;
using veldra::data::CharArray;
using veldra::data::TypedArray;
using veldra::data::detail::ArrayException;

TEST(Array, CopiesShareOneArrayUntilTheLastHandleGoes) {
  const std::size_t before = veldra::data::liveArrayCount();
  {
    Array a;
    Array b = a;
    EXPECT_EQ(a.handle(), b.handle());
    EXPECT_EQ(veldra::data::liveArrayCount(), before + 1);
    // If this handle took a further reference instead of adopting the given one, the array would
    // outlive the block and the last count would be one too high.
    Array c(a.newReference());  // takes over the new reference
    EXPECT_EQ(c.handle(), a.handle());
  }
  EXPECT_EQ(veldra::data::liveArrayCount(), before);
}

TEST(Array, AssignmentDropsTheReferenceOnThePreviousArray) {
  const std::size_t before = veldra::data::liveArrayCount();
  Array slot;
  // The default array that slot held loses its last reference here, so the count stays at one
  // above the start instead of two.
  slot = ArrayBuilder().newScalar<double>(4.0);
  EXPECT_EQ(veldra::data::liveArrayCount(), before + 1);
  EXPECT_EQ(TypedArray<double>(slot)[0], 4.0);
}

TEST(Array, WritingThroughASharedHandleCopiesFirst) {
  TypedArray<float> original = ArrayBuilder().newArray<float>({2, 3});
  TypedArray<float> alias = original;
  // Asking for a writable begin() is what separates the alias: two handles share the array, so it
  // is copied before the write.
  alias.begin()[4] = 7.0f;
  EXPECT_NE(alias.handle(), original.handle());
  EXPECT_EQ(original[4], 0.0f);
  EXPECT_EQ(alias[4], 7.0f);
  // A handle that is not shared writes in place.
  void* own = alias.handle();
  // The original has its own array by now, so alias is the sole owner and nothing is copied.
  alias.begin()[0] = 1.0f;
  EXPECT_EQ(alias.handle(), own);
}

TEST(Array, NewArraysAreZeroedWithTheGivenDimensions) {
  // One zero makes the element count 4 * 0 * 3 = 0, yet the three dimensions are kept as given.
  TypedArray<double> a = ArrayBuilder().newArray<double>({4, 0, 3});
  EXPECT_EQ(a.getDimensions(), (ArrayDims{4, 0, 3}));
  EXPECT_EQ(a.getNumberOfElements(), 0u);
  EXPECT_EQ(a.begin(), a.end());
  TypedArray<std::uint64_t> b = ArrayBuilder().newArray<std::uint64_t>({5});
  EXPECT_EQ(b.end() - b.begin(), 5);
  for (std::uint64_t v : b) EXPECT_EQ(v, 0u);
}

TEST(Array, DimensionsThatCannotBeHeldAreRefused) {
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // A plain product would miss several of these: 2^32 * 2^32 wraps to 0 in 64 bits, and 2^62
  // floats of 4 bytes are 2^64 bytes, which also wraps to 0. Where one size is zero, the product
  // says nothing about the other sizes.
  const std::vector<ArrayDims> refused = {
      {1ull << 32, 1ull << 32},   // element count overflows 64 bits
      {max, 1},                   // -1 taken as unsigned
      {1ull << 62},               // fits in 64 bits, not in memory (bytes overflow)
      {1ull << 40, 1024},         // far beyond this machine's memory
      // A negative size refuses the array even when a zero empties it.
      {0, max},
      {max, 0},
      {3, 0, 1ull << 63},
  };
  for (const ArrayDims& dims : refused) {
    SCOPED_TRACE(::testing::PrintToString(dims));
    try {
      ArrayBuilder().newArray<float>(dims);
      ADD_FAILURE() << "accepted";
    } catch (const ArrayException& e) {
      EXPECT_STREQ(e.what(), "Array dimensions exceed the maximum array size.");
    }
  }
}

TEST(Array, ConversionToAnotherElementTypeIsRefused) {
  const Array chars = ArrayBuilder().newCharArray(std::string("x"));
  const Array doubles = ArrayBuilder().newScalar<double>(1);
  try {
    TypedArray<double> wrong(chars);
    FAIL() << "converted";
  } catch (const ArrayException& e) {
    EXPECT_STREQ(e.what(), "Can't convert the Array to this TypedArray");
  }
  // The braces matter: with parentheses the statement would declare a new variable called doubles
  // and convert nothing.
  EXPECT_THROW(CharArray{doubles}, ArrayException);
  EXPECT_THROW(TypedArray<float>{doubles}, ArrayException);
  EXPECT_THROW(TypedArray<std::int32_t>{doubles}, ArrayException);
}

TEST(Array, ElementReadsPastTheEndAreRefused) {
  // Sizes 1 and 0 give no elements, so index 0 is already past the end.
  const TypedArray<double> empty = ArrayBuilder().newArray<double>({1, 0});
  EXPECT_THROW(empty[0], ArrayException);
}

TEST(CharArray, HoldsSevenBitTextOnly) {
  ArrayBuilder builder;
  const std::size_t before = veldra::data::liveArrayCount();
  try {
    builder.newCharArray(std::string("caf\xC3\xA9"));
    FAIL() << "accepted";
  } catch (const ArrayException& e) {
    EXPECT_STREQ(e.what(), "Input data can only contain ASCII characters");
  }
  // The refused text leaves no array behind.
  EXPECT_EQ(veldra::data::liveArrayCount(), before);

  const CharArray text = builder.newCharArray(std::string("saved_model"));
  EXPECT_EQ(text.asciiText(), "saved_model");
  EXPECT_EQ(text.getDimensions(), (ArrayDims{1, 11}));

  // A UTF-16 text may hold any unit; the refusal comes later, when asciiText has to narrow it.
  const CharArray accented = builder.newCharArray(std::u16string(u"caf\u00E9"));
  EXPECT_EQ(accented.text(), u"caf\u00E9");
  EXPECT_THROW(accented.asciiText(), ArrayException);

  // Long texts are tested many units at a time: a unit of 0x80 or more is
  // found wherever it stands, at the start, inside or in the last bytes.
  for (const std::size_t at : {std::size_t{0}, std::size_t{17}, std::size_t{998}, std::size_t{999}}) {
    SCOPED_TRACE(at);
    std::string bytes(1000, 'a');
    bytes[at] = '\x80';
    EXPECT_THROW(builder.newCharArray(bytes), ArrayException);
    std::u16string units(1000, u'a');
    // The low byte of this unit is zero, so a test that looked at low bytes alone would let it
    // pass.
    units[at] = u'\u0100';
    EXPECT_THROW(builder.newCharArray(units).asciiText(), ArrayException);
  }
  // The two are text and accented. Arrays made in the loop are gone, even those whose asciiText
  // threw.
  EXPECT_EQ(veldra::data::liveArrayCount(), before + 2);
}
