// Fits kvt2's help to a terminal: every line longer than the width is
// broken at spaces, and its continuation lines start under the text of the
// column it belongs to (an option's description, a footer's first word).
#pragma once

#include <cstddef>
#include <string>

class HelpText {
public:
    // The width every command's help keeps to.
    static constexpr std::size_t kWidth = 80;

    // `help` with each line wrapped to `width` characters. A description that
    // follows a name and two or more spaces continues under the description;
    // other lines continue under their first character that is not a space.
    static std::string wrap(const std::string& help, std::size_t width = kWidth);
};
