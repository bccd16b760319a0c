/*
 * Checks that stereo samples keep their two lanes separate in sums, products and setters, that one
 * value fills both lanes, and that the finite check fails when either lane is NaN or infinite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/SampleTypes.h"

using namespace orv;

TEST(SampleTypes, StereoLanesStayApart)
{
    S_Sample a(1.0, -2.0);
    S_Sample b(0.5, 4.0);
    const S_Sample sum = a + b;
    // The product is taken lane by lane: 1 × 0.5 = 0.5 and -2 × 4 = -8.
    const S_Sample product = a * b;
    EXPECT_DOUBLE_EQ(sum.left(), 1.5);
    EXPECT_DOUBLE_EQ(sum.right(), 2.0);
    EXPECT_DOUBLE_EQ(product.left(), 0.5);
    EXPECT_DOUBLE_EQ(product.right(), -8.0);
    // Setting right before left shows the later setter leaves the other lane untouched.
    a.setRight(7.0);
    a.setLeft(3.0);
    EXPECT_DOUBLE_EQ(a.left(), 3.0);
    EXPECT_DOUBLE_EQ(a.right(), 7.0);
    EXPECT_EQ(S_Sample(2.0), S_Sample(2.0, 2.0));
}

TEST(SampleTypes, FiniteCheckSeesEitherLane)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(isFiniteSample(S_Sample(1.0, 2.0)));
    EXPECT_FALSE(isFiniteSample(S_Sample(nan, 0.0)));
    EXPECT_FALSE(isFiniteSample(S_Sample(0.0, inf)));
    EXPECT_FALSE(isFiniteSample(nan));
}
