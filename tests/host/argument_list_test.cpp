/*
 * Checks that ArgumentList reports its declared size but bounds its indexing by the array range it
 * was given.
 */
#include <vector>

#include <gtest/gtest.h>

#include "veldra/data/Array.hpp"
#include "veldra/engine/Exception.hpp"
#include "veldra/vok/ArgumentList.hpp"

using veldra::vok::ArgumentList;

TEST(ArgumentList, IsBoundedByItsArraysNotByItsDeclaredSize) {
  std::vector<veldra::data::Array> arrays(2);
  // With 0 declared, index 1 is still reached; with 5 declared, index 2 is still refused, because
  // there are two arrays.
  for (std::int64_t declared : {0, 1, 2, 5}) {
    ArgumentList list(arrays.data(), arrays.data() + arrays.size(), declared);
    EXPECT_EQ(list.size(), declared);
    EXPECT_EQ(&list[1], &arrays[1]);
    try {
      list[2];
      FAIL() << "index 2 reached with declared size " << declared;
    } catch (const veldra::engine::Exception& e) {
      EXPECT_STREQ(e.what(), "ArgumentList index out of range.");
    }
  }
}

TEST(ArgumentList, AnEmptyListHasNoFirstArray) {
  ArgumentList list(nullptr, nullptr, 3);
  EXPECT_THROW(list[0], veldra::engine::Exception);
}
