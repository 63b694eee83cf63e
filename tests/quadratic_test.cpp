#include <gtest/gtest.h>

TEST(Placeholder, quadratic) {}
