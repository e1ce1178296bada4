#pragma once

#include <string>
#include <vector>

#include "tfw/api_definition.h"

namespace bsvc {

// One result a test reports.
struct ResultInfo {
    std::string result_postfix;
    std::string unit;
};

// One entry of the test list: the common part of test and result rows.
struct TestInfo {
    std::string test_name;   // test id without variant
    std::string group_name;
    std::string test_base;   // test_name without api_prefix
    std::string api_prefix;  // test_name up to and including its first "_"; empty without one
    int run_order = -1;
    std::vector<std::string> variant_postfixes;
    std::vector<tfw::ApiDefinition> minimum_api;
    std::vector<tfw::ApiDefinition> minimum_compute_api;
    std::vector<std::string> requirements;  // kept sorted
    std::vector<ResultInfo> results;
};

// Selection of a test and its results: the postfix at variantIndex, "" outside the list.
std::string variantPostfix(const TestInfo& info, int variantIndex);

}  // namespace bsvc
