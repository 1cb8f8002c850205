// Dynamic modules: loading, symbols, failures.
#include <gtest/gtest.h>

#include "platform/DLLMod.h"
#include "platform/Exc.h"

namespace {

// Takes one module object through load, lookup and unload and another through two failing loads,
// checking that lookups give null outside the loaded state and that a failed load leaves the
// object unloaded.
TEST(DLLModTest, LoadFindAndUnload) {
    DLLMod mod;
    EXPECT_EQ(nullptr, mod.getSymbol("cos")) << "nothing loaded yet";
    mod.load("libm.so.6");
    ASSERT_TRUE(mod.isLoaded());
    using Cos = double (*)(double);
    auto cosFn = reinterpret_cast<Cos>(mod.getSymbol("cos"));
    ASSERT_NE(nullptr, cosFn);
    EXPECT_DOUBLE_EQ(1.0, cosFn(0.0));
    EXPECT_EQ(nullptr, mod.getSymbol("no_such_symbol_kvt2"));
    EXPECT_EQ(nullptr, mod.getSymbol(nullptr));
    // A missing module makes load() throw, as the next test shows, so returning quietly here means
    // the name was not tried.
    mod.load("no-such-module.so");  // already loaded: ignored
    EXPECT_TRUE(mod.isLoaded());
    mod.unload();
    EXPECT_FALSE(mod.isLoaded());
    EXPECT_EQ(nullptr, mod.getSymbol("cos"));
}

TEST(DLLModTest, Failures) {
    DLLMod mod;
    try {
        mod.load(nullptr);
        FAIL();
    } catch (const DLLModExc& e) {
        EXPECT_STREQ("Invalid DLL module name!", e.getMessage());
    }
    try {
        mod.load("/nonexistent/libkvt2none.so");
        FAIL();
    } catch (const DLLModExc& e) {
        // Message and symbol both carry the path that was asked for.
        EXPECT_STREQ("/nonexistent/libkvt2none.so", e.getMessage());
        EXPECT_STREQ("/nonexistent/libkvt2none.so", e.getSymbol());
    }
    EXPECT_FALSE(mod.isLoaded());
}

}  // namespace
