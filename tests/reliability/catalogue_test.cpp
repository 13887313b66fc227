// The fault sweep covers every export: its catalogue names each function of the export list
// once, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "reliability/scenarios.h"

namespace kelvo::reliability {
namespace {

// A file that cannot be opened is recorded as a failure but still yields an empty list, which the
// test's ASSERT then stops on.
std::vector<std::string> ExportList() {
    std::ifstream list(KELVO_EXPORT_LIST_FILE);
    EXPECT_TRUE(list.is_open()) << KELVO_EXPORT_LIST_FILE;
    std::vector<std::string> names;
    for (std::string line; std::getline(list, line);) {
        // Whitespace goes from the whole line, so a carriage return cannot spoil a name and an
        // indented "  # x" becomes "#x", skipped below.
        line.erase(std::remove_if(line.begin(), line.end(),
                                  [](unsigned char c) { return std::isspace(c) != 0; }),
                   line.end());
        if (!line.empty() && line.front() != '#') names.push_back(line);
    }
    return names;
}

TEST(FaultSweepCatalogue, NamesEveryExportOnceAndNothingElse) {
    std::vector<std::string> catalogued = FunctionNames();
    // Sorting both sides makes order irrelevant but keeps duplicates: a name catalogued twice and
    // exported once still breaks the equality.
    std::sort(catalogued.begin(), catalogued.end());
    std::vector<std::string> exported = ExportList();
    std::sort(exported.begin(), exported.end());
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(catalogued, exported);
    // Equal names alone would let a function be listed with nothing to run.
    for (const std::string& function : exported)
        EXPECT_FALSE(ScenariosOf(function).empty()) << function << " has no scenario";
}

}  // namespace
}  // namespace kelvo::reliability
