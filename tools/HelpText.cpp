#include "HelpText.h"

#include <sstream>

namespace {

// A continuation further right than this leaves too little room: such lines
// continue under the line's own indent instead.
constexpr std::size_t kDeepestIndent = 40;

// Where the continuation of `line` starts.
std::size_t continuationIndent(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return 0;
    // "  --name ARG    description": the description's column
    const std::size_t gap = line.find("  ", first);
    if (gap != std::string::npos) {
        const std::size_t text = line.find_first_not_of(' ', gap);
        if (text != std::string::npos && text <= kDeepestIndent) return text;
    }
    return first;
}

void wrapLine(const std::string& line, std::size_t width, std::string& out) {
    if (line.size() <= width) {
        out += line + "\n";
        return;
    }
    const std::size_t indent = continuationIndent(line);
    std::string rest = line;
    bool firstPiece = true;
    while (rest.size() > width) {
        // the last space that leaves the piece within the width, past the indent
        std::size_t cut = rest.rfind(' ', width);
        const std::size_t floor = firstPiece ? indent : indent + 1;
        if (cut == std::string::npos || cut < floor) cut = rest.find(' ', width);
        if (cut == std::string::npos) break;  // one word longer than the line
        std::size_t end = cut;
        while (end > 0 && rest[end - 1] == ' ') --end;
        out += rest.substr(0, end) + "\n";
        const std::size_t next = rest.find_first_not_of(' ', cut);
        if (next == std::string::npos) return;
        rest = std::string(indent, ' ') + rest.substr(next);
        firstPiece = false;
    }
    out += rest + "\n";
}

}  // namespace

std::string HelpText::wrap(const std::string& help, std::size_t width) {
    std::string out;
    std::istringstream in(help);
    std::string line;
    while (std::getline(in, line)) wrapLine(line, width, out);
    if (!help.empty() && help.back() != '\n' && !out.empty()) out.pop_back();
    return out;
}
