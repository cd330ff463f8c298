/*
 * Registers four handles and frees one in the middle: the later ones move down one index, and a
 * new handle goes to the end.
 */
#include <gtest/gtest.h>

#include "core/handles.h"

using namespace ondrix;

TEST(Handles, RemovalKeepsRegistrationOrder) {
  int16_t e;
  OTDRHANDLE h[4];
  for (auto& x : h) x = OTDRInitLib(&e);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FindHandle(h[i]), i);
  ASSERT_EQ(OTDRFreeLib(h[1]), 0);
  EXPECT_EQ(FindHandle(h[0]), 0);
  EXPECT_EQ(FindHandle(h[2]), 1);
  EXPECT_EQ(FindHandle(h[3]), 2);
  OTDRHANDLE later = OTDRInitLib(&e);
  EXPECT_EQ(FindHandle(later), 3);
  EXPECT_EQ(RemoveHandle(h[1]), -1);
  // A registered handle without samples gives -1 here.
  EXPECT_EQ(HasDataPoints(later), -1);
  uint16_t s = 1;
  OTDRSetTrace(later, &s, 1);
  EXPECT_EQ(HasDataPoints(later), 1);
  OTDRFreeAll();
  EXPECT_EQ(HandleCount(), 0);
  EXPECT_EQ(FindHandle(h[0]), -1);
}
