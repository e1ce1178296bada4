/*
 * Supplies test inputs: hardware facts are set directly in sysinf records, while files reach disk
 * through writeFile, which publishSyncData uses for everything it places under the data root.
 */
#include "tasks/testing/service_fixtures.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

using namespace bsvc;

namespace service_test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "service test XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern must be a writable string.
    path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir()
{
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would terminate the test program.
    std::error_code error;
    fs::remove_all(path_, error);
}

void writeFile(const fs::path& file, const std::string& content)
{
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so readers can open the file once
    // writeFile returns.
    std::ofstream(file, std::ios::binary) << content;
}

void collectFixtureMachine(sysinf::SystemInfo& info)
{
    info.device.name = "Fixture Box";
    info.device.manufacturer = "Fixture Works";
    info.os.name = "Linux";
    info.os.longName = "Fixture Linux 12";
    info.battery.resize(1);
    info.battery[0].name = "BAT0";
    info.hasGl = true;
    info.gl.renderer = "Fixture GPU";
    info.gl.majorVersion = 4;
    info.gl.minorVersion = 6;
}

std::vector<sysinf::ClDeviceFacts> fixtureClDevices()
{
    // Name and vendor must stay in step with kFixtureConfiguration.
    return {{"Fixture GPU", "Fixture Vendor", "OpenCL 3.0 Fixture", CL_DEVICE_TYPE_GPU, "dGPU"}};
}

std::uint64_t publishSyncData(const fs::path& dataRoot)
{
    std::ifstream compare(COMPARE_DATABASE_FILE, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string compareBytes((std::istreambuf_iterator<char>(compare)), std::istreambuf_iterator<char>());
    const std::string dictionary =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources><string name=\"Loading\">xx</string></resources>\n";
    const std::string data = "kernel text\n";
    writeFile(dataRoot / "compare/top-results.sqlite", compareBytes);
    writeFile(dataRoot / "localization/strings_xx.xml", dictionary);
    writeFile(dataRoot / "data/qb/src_cl/fixture.cl", data);
    return compareBytes.size() + dictionary.size() + data.size();
}

}  // namespace service_test
