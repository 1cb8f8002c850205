// The statuses by name agree everywhere they are written down: the public
// header's KVT2_ names, the library's own enums (e_vcerr), the message table
// of kvt2dll_getLastError and the Python binding's Status enum. A status
// added to one of them and not to the others fails here, naming the line
// that is missing.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "VelkKVT2API.h"
#include "api/KVT2Messages.h"
#include "ReadFile.h"

namespace {

const std::string kSource = KVT2_SOURCE_DIR;
const std::string kPrefix = "VelkKVT2 Error, ";
const std::string kUndefined = kPrefix + "Undefined.";
constexpr int kLastStatus = KVT2_STATUS_LAST - KVT2_STATUS_BASE;

static_assert(KVT2_STATUS_SUCCESS == KVT2_SUCCESS, "the old name of success stays");
static_assert(KVT2_NO_DATA == KVT2_STATUS_BASE + 23, "no data is status 23");

std::string readFile(const std::string& path) {
    EXPECT_TRUE(std::ifstream(path).good()) << "cannot read " << path;
    return kvt2test::readFile(path);
}

// Status code -> name, from every line of text that matches pattern (the
// name in group 1, the code in group 2); a second name for a code fails.
std::map<int, std::string> namesByCode(const std::string& text, const std::regex& pattern, const std::string& what) {
    std::map<int, std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        const std::string name = (*it)[1];
        const int code = std::stoi((*it)[2]);
        const auto [at, added] = names.emplace(code, name);
        EXPECT_TRUE(added) << what << ": " << name << " and " << at->second << " share status " << code;
    }
    return names;
}

// KVT2_NAME (KVT2_STATUS_BASE + code) lines of the public header, without
// the older KVT2_STATUS_SUCCESS.
std::map<int, std::string> headerNames() {
    static const std::regex line(R"(#define KVT2_(?!STATUS_)(\w+) \(KVT2_STATUS_BASE \+ (\d+)\))");
    return namesByCode(readFile(kSource + "/include/VelkKVT2API.h"), line, "VelkKVT2API.h");
}

// e_vcerrName = code in the library's enums, the name in upper snake case
// (e_vcerrBadIMSel -> BAD_IM_SEL).
std::map<int, std::string> libraryStatuses() {
    static const std::regex line(R"(e_vcerr(\w+) = (\d+))");
    std::map<int, std::string> names;
    for (const char* file : {"/src/velkcomm/VCStatus.h", "/src/client/KVT2Status.h"}) {
        for (const auto& [code, camel] : namesByCode(readFile(kSource + file), line, file)) {
            std::string snake;
            for (size_t i = 0; i < camel.size(); ++i) {
                const bool upper = std::isupper(static_cast<unsigned char>(camel[i]));
                const bool afterLower = i > 0 && !std::isupper(static_cast<unsigned char>(camel[i - 1]));
                const bool wordAfterCaps = i > 0 && i + 1 < camel.size() &&
                                           std::isupper(static_cast<unsigned char>(camel[i - 1])) &&
                                           std::islower(static_cast<unsigned char>(camel[i + 1]));
                if (upper && (afterLower || wordAfterCaps)) snake += '_';
                snake += static_cast<char>(std::toupper(static_cast<unsigned char>(camel[i])));
            }
            names.emplace(code, snake);
        }
    }
    return names;
}

struct PythonMember {
    std::string name;
    std::string doc;
};

// NAME = STATUS_BASE + code lines of status.py, each with the docstring on
// the line after it; a docstring wrapped over several lines reads as one
// line, its breaks as single spaces.
std::map<int, PythonMember> pythonMembers(std::string& base) {
    const std::string text = readFile(kSource + "/python/velkkvt2/status.py");
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(\nSTATUS_BASE = (\w+)\n)"))) base = m[1];
    static const std::regex member(R"re(\n    (\w+) = STATUS_BASE \+ (\d+)\n    """([^"]*)"""\n)re");
    static const std::regex lineBreak(R"(\n +)");
    std::map<int, PythonMember> members;
    for (std::sregex_iterator it(text.begin(), text.end(), member), end; it != end; ++it) {
        const int code = std::stoi((*it)[2]);
        const std::string doc = std::regex_replace((*it)[3].str(), lineBreak, " ");
        const bool added = members.emplace(code, PythonMember{(*it)[1], doc}).second;
        EXPECT_TRUE(added) << "status.py: two members for status " << code;
    }
    return members;
}

std::string headerLine(int code, const std::string& name) {
    return "#define KVT2_" + name + " (KVT2_STATUS_BASE + " + std::to_string(code) + ")";
}

std::string pythonLines(int code, const std::string& name, const std::string& text) {
    return "    " + name + " = STATUS_BASE + " + std::to_string(code) + "\n    \"\"\"" + text.substr(kPrefix.size()) +
           "\"\"\"";
}

}  // namespace

TEST(StatusNames, HeaderNamesExactlyTheStatusesWithAText) {
    const std::map<int, std::string> names = headerNames();
    ASSERT_FALSE(names.empty());
    for (int code = 0; code <= kLastStatus; ++code) {
        const std::string text = KVT2Messages::forStatus(code);
        const bool named = names.count(code) != 0;
        if (text == kUndefined) {
            EXPECT_FALSE(named) << "KVT2_" << names.at(code) << " names status " << code << ", which has no text";
        } else {
            EXPECT_TRUE(named) << "status " << code << " (\"" << text << "\") has no name; add\n"
                               << headerLine(code, "<NAME>");
        }
    }
    EXPECT_LT(names.rbegin()->first, kLastStatus) << "a name past KVT2_STATUS_LAST";
}

TEST(StatusNames, HeaderNamesAreTheLibraryStatusNames) {
    // A family (one status per fundamental, harmonic or state) starts at its
    // library status and runs to the next one: a lone status is named exactly,
    // each name of a family starts with the family's name.
    const std::map<int, std::string> library = libraryStatuses();
    const std::map<int, std::string> names = headerNames();
    ASSERT_GT(library.size(), 50u);
    for (const auto& [code, name] : names) {
        auto family = library.upper_bound(code);
        ASSERT_NE(family, library.begin()) << name;
        --family;
        if (family->first == code && name == family->second) continue;
        EXPECT_EQ(name.rfind(family->second + "_", 0), 0u)
            << "KVT2_" << name << " (status " << code << ") lies in the family of e_vcerr status " << family->first
            << " and should start with " << family->second;
    }
    for (const auto& [code, name] : library) {
        if (code > kLastStatus) continue;
        ASSERT_TRUE(names.count(code)) << "library status " << name << " = " << code << " has no public name";
        const std::string& pub = names.at(code);
        EXPECT_TRUE(pub == name || pub.rfind(name + "_", 0) == 0)
            << "status " << code << ": KVT2_" << pub << " in the header, " << name << " in the library";
    }
}

TEST(StatusNames, PythonEnumMatchesHeaderAndTexts) {
    std::string base;
    const std::map<int, PythonMember> members = pythonMembers(base);
    const std::map<int, std::string> names = headerNames();
    EXPECT_EQ(std::stoi(base, nullptr, 0), KVT2_STATUS_BASE) << "STATUS_BASE in status.py";
    for (const auto& [code, name] : names) {
        const std::string text = KVT2Messages::forStatus(code);
        const auto it = members.find(code);
        if (it == members.end()) {
            ADD_FAILURE() << "status.py lacks status " << code << "; add\n" << pythonLines(code, name, text);
            continue;
        }
        EXPECT_EQ(it->second.name, name) << "status " << code;
        ASSERT_EQ(text.rfind(kPrefix, 0), 0u) << text;
        EXPECT_EQ(kPrefix + it->second.doc, text) << "docstring of Status." << it->second.name;
    }
    for (const auto& [code, member] : members) {
        EXPECT_TRUE(names.count(code)) << "Status." << member.name << " = STATUS_BASE + " << code
                                       << " is not in the header";
    }
}
