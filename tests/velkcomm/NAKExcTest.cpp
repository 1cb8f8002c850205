/*
 * Checks that a NAK exception keeps its code through a copy, builds its message from the code, and
 * can be caught by its base class.
 */
#include "velkcomm/NAKExc.h"

#include <gtest/gtest.h>

#include "velkcomm/LocalNAKExc.h"

namespace {

TEST(NAKExcTest, CarriesCodeAndMessage) {
    NAKExc e(9);
    EXPECT_EQ(9, e.code());
    EXPECT_STREQ("NAK error code=9", e.getMessage());
    NAKExc copy(e);
    EXPECT_EQ(9, copy.code());
    EXPECT_STREQ("NAK error code=9", copy.getMessage());
}

TEST(NAKExcTest, LocalCodeHasItsOwnMessageAndIsCaughtAsNAK) {
    try {
        throw LocalNAKExc(15);
    } catch (const NAKExc& e) {
        EXPECT_EQ(15, e.code());
        EXPECT_STREQ("Local KVT2 error code=15", e.getMessage());
        // Leaves the test, so FAIL() is reached only if nothing was caught.
        return;
    }
    FAIL() << "LocalNAKExc was not caught as NAKExc";
}

TEST(NAKExcTest, CaughtAsRootException) {
    try {
        throw NAKExc(255);
    } catch (const Exc& e) {
        EXPECT_STREQ("NAK error code=255", e.getMessage());
    }
}

}  // namespace
