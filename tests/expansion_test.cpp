#include <gtest/gtest.h>

TEST(Placeholder, expansion) {}
