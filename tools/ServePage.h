// The live page of `kvt2 serve` (tools/web/index.html), built into the
// program: one self-contained document with its script and styles, which
// loads nothing from anywhere but the server it came from.
#pragma once

#include <string_view>

class ServePage {
public:
    static std::string_view text();
};
