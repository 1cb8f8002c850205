// Text placed in an SVG document: the characters markup gives a meaning to
// are written as entities, so a title or label cannot open an element, and
// control characters XML does not allow are dropped.
#pragma once

#include <string>

class XmlText {
public:
    static std::string escape(const std::string& text);
};
