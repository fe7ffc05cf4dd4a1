#include <gtest/gtest.h>

#include "whole.hpp"

TEST(Whole, Placeholder) { EXPECT_EQ(Whole(Work(5) / 2).value(), 2); }
