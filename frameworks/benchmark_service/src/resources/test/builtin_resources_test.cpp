/*
 * Compares the built-in table with the source files it was made from, then checks that the files
 * agree with each other. The two lists of ids and languages below fix the expected table order and
 * also drive the loops over descriptors and dictionaries. Lookups go through get, which throws on
 * a missing name, and the content is then read by parse for JSON or dictionaryTexts for XML. The
 * test list ties the rest together: descriptor ids have to appear in it, and its test and group
 * names have to be dictionary keys.
 */
#include "resources/builtin_resources.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <gtest/gtest.h>

#include "lx/json.h"

using namespace bsvc;

namespace {

// In table order, because the first test compares positions: 24 ids, 13 starting with cl and 11
// with cu, fill entries 1 to 24. A new descriptor also shifts the fixed indexes and counts used in
// the tests below.
const char* const kDescriptorIds[] = {
    "cl_contour_128", "cl_contour_256", "cl_swarm_1024k", "cl_swarm_128k", "cl_swell",
    "cl_dermis_1cam", "cl_dermis_3cam", "cl_facet_l3", "cl_facet_l5", "cl_exposure_2k",
    "cl_exposure_4k", "cl_flow", "cl_lumen", "cu_contour_128", "cu_contour_256",
    "cu_swarm_1024k", "cu_swarm_128k", "cu_swell", "cu_dermis_1cam", "cu_dermis_3cam",
    "cu_facet_l3", "cu_facet_l5", "cu_flow", "cu_lumen"};
// Table order again, entries 25 to 32. zh-TW stands before zh because the file names sort that
// way: '-' comes before the '.' of ".xml".
const char* const kLanguages[] = {"de", "en", "es-AR", "ja", "pt-BR", "ru", "zh-TW", "zh"};

// Built from the size, not from the terminating zero, so a zero byte inside a file would not cut
// the text short.
std::string text(const BuiltinResource& entry) { return std::string(entry.data, entry.size); }

std::string readSourceFile(const std::string& relative)
{
    // Binary mode keeps line ends as they are; the result is compared byte for byte with the
    // built-in data.
    std::ifstream in(std::string(RESOURCE_FILES_DIR) + "/" + relative, std::ios::binary);
    // A file that cannot be opened is reported here and reads as an empty string, so the caller's
    // comparisons still run.
    EXPECT_TRUE(in) << relative;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

lx::JsonValue parse(const BuiltinResource& entry)
{
    lx::JsonValue value;
    value.fromString(text(entry), lx::Result::s_throwingResult);
    return value;
}

// The reference points into the static table, so it stays valid for the whole program. An unknown
// name throws, which fails the calling test instead of dereferencing null.
const BuiltinResource& get(const std::string& name)
{
    const BuiltinResource* entry = builtin_resources::find(name);
    if (!entry) throw std::runtime_error("missing resource " + name);
    return *entry;
}

// Keys of a dictionary in document order.
std::map<std::string, std::string> dictionaryTexts(const BuiltinResource& entry)
{
    Poco::XML::DOMParser parser;
    // The parser and getElementsByTagName both hand over a reference that the caller has to
    // release; AutoPtr does so. The elements taken from the list stay owned by the document.
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(text(entry));
    EXPECT_EQ(document->documentElement()->nodeName(), "resources");
    Poco::AutoPtr<Poco::XML::NodeList> strings = document->getElementsByTagName("string");
    std::map<std::string, std::string> texts;
    for (unsigned long i = 0; i < strings->length(); ++i) {
        auto* element = static_cast<Poco::XML::Element*>(strings->item(i));
        std::string key = element->getAttribute("name");
        // emplace leaves an existing key alone, so a repeated key keeps its first text and is
        // reported instead of being silently merged.
        EXPECT_TRUE(texts.emplace(key, element->innerText()).second) << "duplicate key " << key;
    }
    return texts;
}

}  // namespace

TEST(BuiltinResources, TableHasItsEntriesInOrderWithSizesAndTrailingZero)
{
    // One test list, 24 descriptors, 8 dictionaries and the second name of the test list make the
    // 34 entries counted below.
    std::vector<std::string> expected{"config/benchmark_tests.json"};
    for (const char* id : kDescriptorIds) expected.push_back(std::string("config/") + id + ".json");
    for (const char* language : kLanguages)
        expected.push_back(std::string("localization/strings_") + language + ".xml");
    expected.push_back("benchmark_tests.json");

    // Fatal on a mismatch, since the lines below index the table up to 34.
    ASSERT_EQ(builtin_resources::count(), 34);
    EXPECT_EQ(builtin_resources::table[34].name, nullptr);
    EXPECT_EQ(builtin_resources::nameAt(34), nullptr);
    EXPECT_EQ(builtin_resources::nameAt(-1), nullptr);
    for (int i = 0; i < 34; ++i) {
        const BuiltinResource& entry = builtin_resources::table[i];
        ASSERT_STREQ(entry.name, expected[i].c_str()) << "entry " << i;
        EXPECT_STREQ(builtin_resources::nameAt(i), entry.name);
        // Entry 33 is the test list under its short name; its content comes from the same source
        // file as entry 0.
        const std::string source = readSourceFile(i == 33 ? expected[0] : expected[i]);
        EXPECT_EQ(entry.size, source.size()) << entry.name;
        EXPECT_EQ(text(entry), source) << entry.name;
        // Reading at index size is within the data because of the uncounted zero byte behind it.
        EXPECT_EQ(entry.data[entry.size], '\0') << entry.name;
    }
}

TEST(BuiltinResources, FindMatchesExactNamesOnly)
{
    // Index 5 follows from the order of the ids: entry 0 is the test list and cl_swell is the
    // fifth id. Comparing addresses shows that find returns the table's own entry, not a copy.
    EXPECT_EQ(builtin_resources::find("config/cl_swell.json"), &builtin_resources::table[5]);
    EXPECT_EQ(builtin_resources::find("config/CL_SWELL.json"), nullptr);
    EXPECT_EQ(builtin_resources::find("cl_swell.json"), nullptr);
    // The terminating entry has a null name, not an empty one, and the search stops before
    // comparing it.
    EXPECT_EQ(builtin_resources::find(""), nullptr);
}

TEST(BuiltinResources, TestListHasItsFixedSizeAndThirtyFiveEntries)
{
    const BuiltinResource& list = get("config/benchmark_tests.json");
    // The exact byte size is pinned, so any edit of the list, even of white space, has to change
    // this number too.
    EXPECT_EQ(list.size, 20479u);
    EXPECT_EQ(text(get("benchmark_tests.json")), text(list));

    lx::JsonValue root = parse(list);
    const lx::JsonValue& tests = root["tests"];
    ASSERT_EQ(tests.size(), 35u);
    std::map<std::string, int> prefixes;
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const lx::JsonValue& entry = tests[i];
        const std::string name = entry["test_name"].str();
        // Counts by the part before the first underscore: "cl_swell" counts under "cl". A name
        // without an underscore would count under its whole self and break the comparison at the
        // end.
        ++prefixes[name.substr(0, name.find('_'))];
        EXPECT_TRUE(entry["group_name"].isString()) << name;
        EXPECT_TRUE(entry["run_order"].isNumber()) << name;
        ASSERT_EQ(entry["variant_postfixes"].size(), 1u) << name;
        EXPECT_EQ(entry["variant_postfixes"][0].str(), "") << name;
        EXPECT_TRUE(entry["minimum_api"][0]["type"].isString()) << name;
        EXPECT_TRUE(entry["minimum_compute_api"][0]["type"].isString()) << name;
        EXPECT_TRUE(entry["requirements"].isArray() && entry["requirements"].size() == 0) << name;
        ASSERT_EQ(entry["results"].size(), 1u) << name;
        EXPECT_EQ(entry["results"][0]["result_postfix"].str(), "") << name;
        EXPECT_FALSE(entry["results"][0]["unit"].str().empty()) << name;
        // rfind with position 0 tests for a leading match: names starting with mtl_swarm have run
        // order 10, the others 0.
        EXPECT_EQ(entry["run_order"].integer(), name.rfind("mtl_swarm", 0) == 0 ? 10 : 0) << name;
    }
    // 13 + 11 + 11 gives the 35 entries. The cl and cu counts equal those of the descriptor ids;
    // the mtl tests are listed without a descriptor in the table.
    EXPECT_EQ(prefixes, (std::map<std::string, int>{{"cl", 13}, {"cu", 11}, {"mtl", 11}}));
}

TEST(BuiltinResources, DescriptorsNameTheirTestAndPlugIn)
{
    std::set<std::string> listed;
    const lx::JsonValue root = parse(get("benchmark_tests.json"));
    for (std::size_t i = 0; i < root["tests"].size(); ++i) listed.insert(root["tests"][i]["test_name"].str());

    for (const char* id : kDescriptorIds) {
        SCOPED_TRACE(id);
        const lx::JsonValue d = parse(get(std::string("config/") + id + ".json"));
        const std::string testId = id;
        const std::string api = testId.substr(0, 2);
        // The search starts behind the "cl_" or "cu_" prefix, so the variant is cut off:
        // "cl_contour_128" gives "cl_contour". "cl_swell" has no further underscore and stays
        // whole.
        const std::string module = testId.substr(0, testId.find('_', 3));
        // Checked in this direction alone, as the mtl names in the list have no descriptor to
        // match.
        EXPECT_TRUE(listed.count(testId));
        EXPECT_EQ(d["version"].integer(), 1);
        EXPECT_EQ(d["test_id"].str(), testId);
        EXPECT_EQ(d["factory_method"].str(), module);
        ASSERT_EQ(d["preload_libs"].size(), 1u);
        EXPECT_EQ(d["preload_libs"][0].str(), module);
        EXPECT_EQ(d["data_prefix"].str(), "qb");
        EXPECT_TRUE(d["raw_config"].isObject());

        const lx::JsonValue& graphics = d["env"]["graphics"];
        ASSERT_EQ(graphics["versions"].size(), 2u);
        EXPECT_EQ(graphics["versions"][0]["type"].str(), "GL");
        // Folds major and minor into one number: 4 * 10 + 1 = 41 stands for version 4.1.
        EXPECT_EQ(graphics["versions"][0]["major"].integer() * 10 + graphics["versions"][0]["minor"].integer(), 41);
        EXPECT_EQ(graphics["versions"][1]["type"].str(), "ES");
        const bool swarm = module.find("swarm") != std::string::npos;
        // The swarm tests ask for minor version 1 of ES, the other descriptors for 0.
        EXPECT_EQ(graphics["versions"][1]["minor"].integer(), swarm ? 1 : 0);
        EXPECT_EQ(graphics["config"]["depth_size"].integer(), 16);
        EXPECT_EQ(graphics["config"]["alpha_size"].integer(), 0);
        EXPECT_FALSE(graphics["fullscreen"].booleanD(true));

        const std::string type = d["env"]["compute"]["type"].str();
        if (testId == "cu_lumen")
            EXPECT_EQ(type, "CUDA");  // as shipped: not a compute type the reader accepts
        else
            EXPECT_EQ(type, api == "cl" ? "CL" : "CU");
        EXPECT_EQ(d["env"]["compute"]["config_index"].integer(), 0);
    }
}

TEST(BuiltinResources, DescriptorParametersFollowTheirVariant)
{
    struct Case {
        const char* id;
        const char* key;
        // The expected value as JSON text, so a string carries its quotes inside the literal.
        const char* json;
    };
    const Case cases[] = {
        {"cl_contour_128", "useHalf", "true"},           {"cu_contour_256", "useHalf", "false"},
        {"cl_swarm_1024k", "bodyMultiplier", "1024"},    {"cu_swarm_128k", "posdata", "\"bodyPos_128k.dat\""},
        {"cu_swarm_1024k", "veldata", "\"bodyVel_1024k.dat\""}, {"cl_dermis_3cam", "threeCamera", "true"},
        {"cu_dermis_1cam", "threeCamera", "false"},      {"cl_facet_l5", "snake", "5"},
        {"cu_facet_l3", "trunk", "3"},                   {"cl_facet_l3", "compileclstd", "false"},
        {"cl_exposure_4k", "windowWidth", "4096"},       {"cl_exposure_2k", "windowHeight", "1024"},
        {"cu_lumen", "compileclstd", "false"},
    };
    for (const Case& c : cases) {
        const lx::JsonValue d = parse(get(std::string("config/") + c.id + ".json"));
        // Comparing the serialised text checks the type along with the value: the number 5 and the
        // string "5" differ here.
        EXPECT_EQ(d["raw_config"][c.key].toString(), c.json) << c.id << " " << c.key;
    }
    EXPECT_EQ(parse(get("config/cl_swell.json"))["raw_config"].size(), 0u);
    EXPECT_EQ(parse(get("config/cu_flow.json"))["raw_config"].size(), 0u);
}

TEST(BuiltinResources, DictionariesAreWellFormedAndCoverTheServiceKeys)
{
    std::vector<std::string> required{"Loading", "LoadingDeviceInfo", "ConnectingToServer",
                                      "Synchronization", "STATUS_CANNOT_CREATE_TEST",
                                      "ApiNotSupported", "Missing_battery", "Missing_single_context",
                                      "Results_NA", "STATUS_FAILED", "STATUS_CANCELLED", "BestResults",
                                      "NETWORK_ERROR", "FILE_OPEN_FAILED"};
    // Each of these 13 names stands for a dialog with two texts, which adds 26 keys to the 14
    // above.
    for (const char* key : {"BatteryConnected", "InternalError", "NetworkError", "InvalidCredentials",
                            "DatabaseError", "AlreadyRunning", "OutdatedDialog", "SyncErrorDialog",
                            "UsernameTakenDialog", "EmailTakenDialog", "InvalidEmailDialog",
                            "FocusLost", "PrimaryScreen"}) {
        required.push_back(std::string(key) + "Title");
        required.push_back(std::string(key) + "Body");
    }
    // Each listed test needs its name, its description and its group name translated. Group names
    // may repeat, which merely looks up the same key again.
    const lx::JsonValue root = parse(get("benchmark_tests.json"));
    for (std::size_t i = 0; i < root["tests"].size(); ++i) {
        const std::string name = root["tests"][i]["test_name"].str();
        required.push_back(name);
        required.push_back(name + "_desc");
        required.push_back(root["tests"][i]["group_name"].str());
    }

    // English is the reference: the other languages have to hold exactly its keys, so both a
    // missing and an extra key fail.
    std::set<std::string> englishKeys;
    for (const auto& entry : dictionaryTexts(get("localization/strings_en.xml"))) englishKeys.insert(entry.first);
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        const BuiltinResource& entry = get(std::string("localization/strings_") + language + ".xml");
        // The declaration has to be the very first bytes, so a byte order mark in front of it
        // fails as well.
        EXPECT_EQ(text(entry).rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
        const std::map<std::string, std::string> texts = dictionaryTexts(entry);
        std::set<std::string> keys;
        for (const auto& kv : texts) {
            keys.insert(kv.first);
            EXPECT_FALSE(kv.second.empty()) << kv.first;
        }
        EXPECT_EQ(keys, englishKeys);
        for (const std::string& key : required) EXPECT_TRUE(texts.count(key)) << key;
    }
}
