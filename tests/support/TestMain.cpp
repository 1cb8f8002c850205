// The main of every test program. An exception that escapes a test case is
// reported with its type, its message and the case it left, instead of
// GoogleTest's "Unknown C++ exception" for types outside std::exception (the
// library's Exc tree among them). CTest runs each case in its own process, so
// ending the process on such an exception costs no other case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include "platform/Exc.h"

namespace {

std::string currentExceptionType() {
#if defined(__GNUG__)
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "no exception";
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string text = status == 0 && name != nullptr ? name : type->name();
    std::free(name);
    return text;
#else
    return "unknown type";
#endif
}

std::string currentExceptionMessage() {
    try {
        throw;
    } catch (const Exc& e) {
        std::string text = e.getMessage();
        const std::string where = e.getDebugInfo().getText();
        if (!where.empty()) text += " [" + where + "]";
        return text;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "(no message)";
    }
}

std::string currentTestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return "outside a test case";
    return std::string(info->test_suite_name()) + "." + info->name();
}

void reportCurrentException(const char* how) {
    std::fprintf(stderr, "[  FAILED  ] %s: %s exception of type %s: %s\n", currentTestName().c_str(), how,
                 currentExceptionType().c_str(), currentExceptionMessage().c_str());
    std::fflush(stderr);
}

[[noreturn]] void onTerminate() {
    if (std::current_exception()) reportCurrentException("uncaught");
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Let exceptions out of the test body so that their type and message reach the report.
    GTEST_FLAG_SET(catch_exceptions, false);
    std::set_terminate(onTerminate);
    try {
        return RUN_ALL_TESTS();
    } catch (...) {
        reportCurrentException("escaped");
        return 1;
    }
}
