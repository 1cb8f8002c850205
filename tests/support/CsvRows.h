// The CSV that kvt2 and the measurement writer print, read back by tests: the
// fields of one line and the rows of a table keyed by the header's names.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TextParts.h"

namespace kvt2test {

// The fields of line between the separators; an empty last field counts.
inline std::vector<std::string> fields(const std::string& line, char sep = ',') {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, sep);) out.push_back(f);
    if (!line.empty() && line.back() == sep) out.emplace_back();
    return out;
}

// The rows after the header line, each a map from column name to field; a
// line with another number of fields than the header is no row.
inline std::vector<std::map<std::string, std::string>> csvRows(const std::string& csv) {
    std::vector<std::map<std::string, std::string>> rows;
    const std::vector<std::string> all = lines(csv);
    if (all.empty()) return rows;
    const std::vector<std::string> names = fields(all[0]);
    for (size_t i = 1; i < all.size(); ++i) {
        const std::vector<std::string> f = fields(all[i]);
        if (f.size() != names.size()) continue;
        std::map<std::string, std::string> row;
        for (size_t k = 0; k < names.size(); ++k) row[names[k]] = f[k];
        rows.push_back(row);
    }
    return rows;
}

}  // namespace kvt2test
