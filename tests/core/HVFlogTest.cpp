#include "framework/core/HVFlog.h"

#include <gtest/gtest.h>

TEST(HVFlog, Smoke) {
  HVFlog log(false);
  EXPECT_STREQ(log.ChannelName(0), "HVF");
}
