/*
 * Copies text byte by byte, replacing the five characters with a meaning in XML markup by
 * entities. Bytes from 0x80 up pass unchanged, thanks to the unsigned comparison, so UTF-8 text
 * such as "Ω" survives.
 */
#include "XmlText.h"

std::string XmlText::escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // XML allows no control characters but tab and line ends
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
        }
    }
    return out;
}
