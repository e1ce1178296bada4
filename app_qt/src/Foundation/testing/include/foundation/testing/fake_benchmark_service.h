#pragma once

#include <string>
#include <utility>
#include <vector>

#include "service_interface/testing/null_benchmark_service.h"

// Records the selection requests the models send; every other operation does nothing.
class FakeBenchmarkService : public bsvc::NullBenchmarkService {
public:
    std::vector<std::pair<std::string, bool>> testSelections;
    std::vector<int> configurationSelections;

    void setTestSelection(const char* testId, bool selected) override { testSelections.emplace_back(testId, selected); }
    void selectConfiguration(int index) override { configurationSelections.push_back(index); }
};
