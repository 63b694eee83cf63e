#include <gtest/gtest.h>

TEST(Placeholder, command) {}
