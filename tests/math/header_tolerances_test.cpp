// The precision table in vantor_math.h's opening comment is what users read; the tests check
// math/math_tolerances.h. The two must state the same figures for every operation and set.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "math/math_tolerances.h"

namespace {

// "t1.5" is a floor of 1.5 ulps of the terms, "2" is 2 ulps of the result.
std::string Spelling(const MathUlps& u) {
    std::ostringstream s;
    if (u.floor != 0)
        s << 't' << u.floor;
    else
        s << u.ulps;
    return s.str();
}

// Operation name -> the header's figures, from the table's rows: seven figures, then the
// operations they apply to, separated by commas (a row may continue on the next line).
std::map<std::string, std::vector<std::string>> HeaderTable() {
    std::ifstream in(VANTOR_MATH_HEADER);
    std::string line;
    bool inTable = false;
    std::vector<std::string> figures;
    std::map<std::string, std::vector<std::string>> table;
    while (std::getline(in, line)) {
        if (line.find("in slots it lacks):") != std::string::npos) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        const bool last = line.find("*/") != std::string::npos;
        if (last) line = line.substr(0, line.find("*/"));
        std::istringstream words(line);
        std::string word;
        std::vector<std::string> row;
        while (words >> word) row.push_back(word);
        size_t first = 0;
        if (!row.empty() && (isdigit(static_cast<unsigned char>(row[0][0])) || row[0][0] == 't')) {
            figures.assign(row.begin(), row.begin() + std::min<size_t>(row.size(), 7));
            first = 7;
        }
        for (size_t i = first; i < row.size(); ++i) {
            std::string name = row[i];
            while (!name.empty() && (name.back() == ',')) name.pop_back();
            if (name.empty() || name[0] == '(' || name.back() == ')') continue;
            table[name] = figures;
        }
        if (last) break;
    }
    return table;
}

TEST(Tolerances, TheHeaderStatesTheTestedFigures) {
    const auto header = HeaderTable();
    ASSERT_FALSE(header.empty()) << "no precision table found in " << VANTOR_MATH_HEADER;
    for (const auto& row : kMathTolerances) {
        SCOPED_TRACE(row.op);
        const auto found = header.find(row.op);
        ASSERT_NE(found, header.end()) << "the header's table does not name it";
        ASSERT_EQ(found->second.size(), std::size(kAllMathSets));
        for (size_t i = 0; i < std::size(kAllMathSets); ++i)
            EXPECT_EQ(found->second[i], Spelling(row.set[i])) << MathSetName(kAllMathSets[i]);
    }
}

}  // namespace
