#include <gtest/gtest.h>

TEST(Placeholder, pell) {}
