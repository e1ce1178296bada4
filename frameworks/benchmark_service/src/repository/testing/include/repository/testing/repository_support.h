#pragma once

// Builders and probes shared by the repository tests.

#include <initializer_list>
#include <string>
#include <vector>

#include "cursors/configuration.h"
#include "lx/json.h"
#include "lx/testing/log_capture.h"
#include "repository/test_repository.h"
#include "tfw/api_definition.h"
#include "tfw/result.h"

namespace repo_test {

inline const std::string kSyncPath = "/cache/synchronized";
inline const std::string kImagePath = "/base/images";

// Configuration values 12 and 14 as above; every other index empty.
bsvc::TestRepository::ConfigValue configValues();

// One test-list entry. requirements and variants as given; results one per postfix, unit "Frames/s".
struct Entry {
    std::string name;
    std::string group = "game_effects";
    int runOrder = 0;
    std::vector<std::string> requirements = {};
    std::vector<std::string> variants = {""};
    std::string graphics = "GL";  // type of the first minimum_api element (GL 4.1)
    std::string compute = "CL";   // type of the only minimum_compute_api element (1.1); "" for none
    std::vector<std::string> resultPostfixes = {""};
};
lx::JsonValue entryJson(const Entry& entry);
// {"version": 2, "tests": [...]} as text.
std::string testList(const std::vector<Entry>& entries);

bsvc::Configuration configuration(const std::string& name, const std::vector<tfw::ApiDefinition>& apis,
                                  const std::vector<std::string>& features = {}, bool enabled = true);
// GL 4.5 and CL 1.2.
bsvc::Configuration openClDevice(const std::string& name, const std::vector<std::string>& features = {});

// The ids of the items whose checked flag is set, in list order.
std::vector<std::string> checkedIds(const std::vector<bsvc::TestItem>& items);
std::vector<std::string> ids(const std::vector<bsvc::TestItem>& items);

using LogCapture = lx::testing::LogCapture;

// A fresh folder below the temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A stored group of one test with one OK result per (result id, score).
tfw::ResultGroup resultGroup(const std::string& testId, std::initializer_list<std::pair<std::string, double>> results,
                             tfw::Result::Status status = tfw::Result::OK);

}  // namespace repo_test
