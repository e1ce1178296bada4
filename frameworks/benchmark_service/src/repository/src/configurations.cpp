// The device configurations and each test's availability on the selected one.
#include <algorithm>
#include <iterator>
#include <string>

#include "exceptions/benchmark_exception.h"
#include "lx/log.h"
#include "repository/test_repository.h"

namespace bsvc {

namespace {

using tfw::ApiDefinition;

// The required APIs are alternatives: one offered API that satisfies one of them is enough. No
// requirement is met by anything, even by an empty offer; a requirement is never met by an empty
// offer.
bool anySatisfies(const std::vector<ApiDefinition>& required, const std::vector<ApiDefinition>& offered)
{
    if (required.empty()) return true;
    for (const ApiDefinition& have : offered)
        for (const ApiDefinition& need : required)
            if (have.satisfies(need)) return true;
    return false;
}

// Tells whether at least one loaded test names the compute API type; false for an empty test list.
bool needsComputeApi(const std::vector<TestInfo>& infos, ApiDefinition::Type type)
{
    for (const TestInfo& info : infos)
        for (const ApiDefinition& api : info.minimum_compute_api)
            if (api.type() == type) return true;
    return false;
}

BenchmarkException configurationNotFound(const std::string& name)
{
    return BenchmarkException("BenchmarkError", "Configuration \"" + name + "\" not found.");
}

}  // namespace

// Judges the configuration by the tests loaded so far, so the test list has to be loaded first:
// with an empty one, a configuration with the CL or CUDA bit is dropped.
void TestRepository::addConfiguration(const Configuration& configuration)
{
    const bool hasCL = needsComputeApi(testInfos_, ApiDefinition::CL);
    const bool hasCUDA = needsComputeApi(testInfos_, ApiDefinition::CUDA);
    const bool hasMETAL = needsComputeApi(testInfos_, ApiDefinition::METAL);
    const int mask = configuration.apiTypeMask();
    if ((mask & ApiDefinition::CL) && !hasCL) return;
    if ((mask & ApiDefinition::CUDA) && !hasCUDA) return;
    // A configuration without any of the three compute APIs is dropped as soon as some test names
    // one of them.
    if (!(mask & (ApiDefinition::CL | ApiDefinition::CUDA | ApiDefinition::METAL)) && (hasCL || hasCUDA || hasMETAL))
        return;

    configurations_.push_back(configuration);
    // The id is the position in the list, 0 for the first.
    configurations_.back().setId(configurations_.size() - 1);
    // Needs the entry already in the list, since the selection searches it by name. Disabled
    // configurations are added but do not become the selection by themselves.
    if (selectedIndex_ < 0 && configuration.isEnabled()) selectConfigurationByName(configuration.name());
}

void TestRepository::clearConfigurations()
{
    configurations_.clear();
    // Reset together with the list, because an index of 0 or more is used elsewhere without
    // another range check.
    selectedIndex_ = -1;
}

void TestRepository::selectConfiguration(int index)
{
    lx::log::logf(lx::log::kInfo, "Selecting configuration: %s", index);
    // The size is cast to int so that -1 compares as a negative number; as unsigned it would count
    // as past the end. Throwing before any change keeps the old selection.
    if (index >= static_cast<int>(configurations_.size())) {
        // The GUI passes the row it shows; a stale row must not take the selection away.
        throw BenchmarkException("BenchmarkError", "Configuration index " + std::to_string(index) +
                                                       " is out of range (" +
                                                       std::to_string(configurations_.size()) + " configurations).");
    }
    selectedIndex_ = index < 0 ? -1 : index;
    // Rewrites every flag, so at most one configuration is checked, and none for -1.
    for (std::size_t k = 0; k < configurations_.size(); ++k)
        configurations_[k].setChecked(static_cast<int>(k) == selectedIndex_);
    // Availability depends on the selection, so each item is brought up to date here.
    for (TestItem& item : items_) {
        if (selectedIndex_ < 0) {
            lx::log::Logger::log(lx::log::kInfo, "No configuration selected --> disable all tests!!!");
            item.addStatus("ApiNotSupported");
        } else {
            updateAvailability(item, configurations_[static_cast<std::size_t>(selectedIndex_)]);
        }
    }
}

void TestRepository::selectConfigurationByName(const std::string& name)
{
    lx::log::logf(lx::log::kInfo, "Selecting configuration: %s", name);
    // Does not stop at the first match, and each match runs a full selection. An unknown name
    // changes nothing and throws nothing.
    for (std::size_t k = 0; k < configurations_.size(); ++k)
        if (configurations_[k].name() == name) selectConfiguration(static_cast<int>(k));
}

Configuration TestRepository::currentConfiguration() const
{
    if (selectedIndex_ < 0) throw BenchmarkException("BenchmarkError", "No configuration selected.");
    // Returns a copy. The index is in range here, as selectConfiguration checks it and
    // clearConfigurations resets it.
    return configurations_[static_cast<std::size_t>(selectedIndex_)];
}

Configuration TestRepository::configurationByName(const std::string& name) const
{
    for (const Configuration& configuration : configurations_)
        if (configuration.name() == name) return configuration;
    throw configurationNotFound(name);
}

void TestRepository::updateAvailability(TestItem& item, const Configuration& configuration)
{
    lx::log::logf(lx::log::kInfo, "Updating test %s availability for config %s", item.testId(), configuration.name());
    // Graphics and compute requirements are tested separately against the same API list, and both
    // must be met.
    const bool apiOk = anySatisfies(item.minimum_api, configuration.apis()) &&
                       anySatisfies(item.minimum_compute_api, configuration.apis());
    if (!apiOk) {
        lx::log::Logger::log(lx::log::kInfo, "Not compatible (different api level)!!!");
        item.addStatus("ApiNotSupported");
        return;
    }

    std::vector<std::string> features = configuration.features();
    // Added to every configuration's features, so a "runalone" requirement never counts as
    // missing.
    features.push_back("runalone");
    // set_difference needs both ranges in sorted order; the features are sorted here, the
    // requirements must already be.
    std::sort(features.begin(), features.end());
    std::vector<std::string> missing;
    std::set_difference(item.requirements.begin(), item.requirements.end(), features.begin(), features.end(),
                        std::back_inserter(missing));
    if (!missing.empty()) {
        lx::log::Logger::log(lx::log::kInfo, "Not compatible (missing feature)!!!");
        // Names only the first missing feature: requirements a and b with neither offered give
        // "Missing_a".
        item.addStatus("Missing_" + missing.front());
        return;
    }

    for (const std::string& feature : features) item.removeStatus("Missing_" + feature);
    lx::log::Logger::log(lx::log::kInfo, "Compatible");
    item.removeStatus("ApiNotSupported");
}

// Restrictions share the item's status list with the availability statuses. findTest throws for an
// unknown id, so nothing is added then.
void TestRepository::addRestriction(const std::string& testId, const std::string& reason)
{
    findTest(testId).addStatus(reason);
}

void TestRepository::removeRestriction(const std::string& testId, const std::string& reason)
{
    findTest(testId).removeStatus(reason);
}

}  // namespace bsvc
