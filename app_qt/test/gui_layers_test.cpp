// The GUI's folders are its layers: Foundation < Widgets < PresentationLayer < Application.
// A file includes headers of its own layer and of the layers below it, never of one above; each
// layer's headers lie under its one include prefix ("foundation/", "widgets/", "presentation/",
// "application/"). The check reads every source, header and form below app_qt/src.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gui_source_files.h"

namespace fs = std::filesystem;

namespace {

// A layer's folder directly below the source root, and the first path component of its includes,
// written without the slash. The position in kLayers is the layer's rank.
struct Layer {
    std::string folder;
    std::string prefix;
};

// lowest first
const std::vector<Layer> kLayers = {
    {"Foundation", "foundation"},
    {"Widgets", "widgets"},
    {"PresentationLayer", "presentation"},
    {"Application", "application"},
};

// Gives 0 for the lowest layer and 3 for the highest, or -1 for a folder that is no layer. The
// comparison is exact, upper and lower case included.
int rankOfFolder(const std::string& folder)
{
    for (std::size_t i = 0; i < kLayers.size(); ++i)
        if (kLayers[i].folder == folder) return static_cast<int>(i);
    return -1;
}

// The -1 for an unknown prefix lets includes of other libraries through: "lx/log.h" gets -1, which
// is never above the including file's rank.
int rankOfPrefix(const std::string& prefix)
{
    for (std::size_t i = 0; i < kLayers.size(); ++i)
        if (kLayers[i].prefix == prefix) return static_cast<int>(i);
    return -1;
}

// "#include "<prefix>/…"" in code, "<header><prefix>/…</header>" in forms
const std::regex kInclude(R"re(^\s*#\s*include\s*"(\w+)/([^"]+)"|<header>(\w+)/([^<]+)</header>)re");

// One line per fault, "<file relative to root>:<line>: <what>", in path order.
std::vector<std::string> layerFaults(const fs::path& root)
{
    std::vector<std::string> faults;
    for (const fs::path& file : gui_sources::filesBelow(root, {".cpp", ".h", ".ui"})) {
        // The first component of the relative path names the layer. A file lying directly in the
        // root has its own file name there and is therefore reported as being in no layer.
        const fs::path relative = fs::relative(file, root);
        const std::string where = relative.generic_string();
        const std::string folder = relative.begin()->string();
        const int rank = rankOfFolder(folder);
        // Skipping the rest is required: a rank of -1 can't index kLayers, and every include of a
        // layer would count as one from above.
        if (rank < 0) {
            faults.push_back(where + ": lies in no layer's folder");
            continue;
        }
        // a header of the layer's library: <layer>/<component…>/include/<prefix>/…
        const std::string include = "/include/";
        // The generic form of the path has forward slashes on every platform, so this search works
        // on Windows too.
        const auto at = where.find(include);
        if (at != std::string::npos) {
            // For "Foundation/models/include/widgets/model.h" this leaves "widgets/model.h" and
            // the prefix "widgets", which is not "foundation". A header placed directly in
            // include/ has no slash left, so its file name is taken as the prefix and it is
            // reported as well.
            const std::string below = where.substr(at + include.size());
            const std::string prefix = below.substr(0, below.find('/'));
            if (prefix != kLayers[rank].prefix)
                faults.push_back(where + ": a header of " + folder + " outside \"" + kLayers[rank].prefix + "/\"");
        }
        std::ifstream in(file);
        std::string line;
        // The count goes up in the loop header, so lines skipped by continue are still counted.
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            // Includes in angle brackets, such as <QWidget>, don't match and are passed over.
            if (!std::regex_search(line, match, kInclude)) continue;
            // The pattern has two alternatives with groups of their own: 1 and 2 for an include in
            // code, 3 and 4 for a header element in a form. Only one pair is set per match.
            const std::string prefix = match[1].matched ? match[1].str() : match[3].str();
            const std::string rest = match[1].matched ? match[2].str() : match[4].str();
            const int included = rankOfPrefix(prefix);
            // Equal ranks are allowed, so a layer may include itself. A Widgets file (1) naming
            // "presentation/home_page.h" (2) is a fault, one naming "foundation/models.h" (0) is
            // not.
            if (included > rank)
                faults.push_back(where + ":" + std::to_string(number) + ": includes \"" + prefix + "/" + rest + "\" of " +
                                 kLayers[included].folder + " from " + folder);
        }
    }
    return faults;
}

// Turns a list into text, one entry per line, both for failure messages and to compare two lists
// so that a mismatch shows the full lines.
std::string joined(const std::vector<std::string>& lines)
{
    std::ostringstream out;
    for (const std::string& line : lines) out << line << "\n";
    return out.str();
}

TEST(GuiLayers, NoFileIncludesALayerAboveItsOwn)
{
    const std::vector<std::string> faults = layerFaults(CALCUVIA_GUI_SOURCES);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// The include check says nothing about a layer whose folder is missing, as it then has no files to
// read there.
TEST(GuiLayers, TheTreeHoldsEveryLayer)
{
    for (const Layer& layer : kLayers)
        EXPECT_TRUE(fs::is_directory(fs::path(CALCUVIA_GUI_SOURCES) / layer.folder)) << layer.folder;
}

// The check itself, on small trees.
struct Case {
    // Also used as the test's name and in its folder's name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    std::map<std::string, std::string> files;  // path below the root -> text
    // The complete expected output in order: by path, then by line within a file.
    std::vector<std::string> faults;
};

// CTest names a case by its name alone
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class LayerCheck : public testing::TestWithParam<Case> {};

TEST_P(LayerCheck, ReportsEachFaultWithItsFileAndInclude)
{
    const Case& c = GetParam();
    // A folder per case keeps cases apart when they run as parallel processes.
    const fs::path root = fs::path(testing::TempDir()) / ("gui_layers_" + std::string(c.name));
    // Clears what an aborted earlier run may have left, since a stray file would add faults.
    fs::remove_all(root);
    for (const auto& [path, text] : c.files) {
        fs::create_directories((root / path).parent_path());
        // The temporary stream is destroyed at the end of the statement, which writes out and
        // closes the file before layerFaults reads it.
        std::ofstream(root / path) << text;
    }
    // An EXPECT rather than an ASSERT, so the folder is still removed after a mismatch.
    EXPECT_EQ(joined(layerFaults(root)), joined(c.faults));
    fs::remove_all(root);
}

const std::string kPages = "#include <QWidget>\n#include \"foundation/dictionary.h\"\n";

// The last argument names each test after its case; without it the tests would be numbered by
// position.
INSTANTIATE_TEST_SUITE_P(
    Trees, LayerCheck,
    testing::Values(
        Case{"same_and_lower_layers",
             {{"Widgets/rows/src/row.cpp", "#include \"widgets/row.h\"\n#include \"foundation/models.h\"\n"},
              {"Application/main/src/main.cpp", "#include \"presentation/page.h\"\n#include \"lx/log.h\"\n"},
              {"PresentationLayer/pages/home/src/home.cpp", kPages}},
             {}},
        Case{"widget_includes_a_page",
             {{"Widgets/rows/src/row.cpp", "// rows\n\n#include \"presentation/home_page.h\"\n"}},
             {"Widgets/rows/src/row.cpp:3: includes \"presentation/home_page.h\" of PresentationLayer from Widgets"}},
        Case{"test_of_the_foundation_includes_the_program",
             {{"Foundation/models/test/models_test.cpp",
               "  #  include \"application/testing/program_run.h\"\n#include \"widgets/row.h\"\n"}},
             {"Foundation/models/test/models_test.cpp:1: includes \"application/testing/program_run.h\" of "
              "Application from Foundation",
              "Foundation/models/test/models_test.cpp:2: includes \"widgets/row.h\" of Widgets from Foundation"}},
        Case{"form_names_a_widget_of_a_page",
             {{"Widgets/rows/forms/Row.ui", "<customwidget>\n  <header>presentation/page.h</header>\n"}},
             {"Widgets/rows/forms/Row.ui:2: includes \"presentation/page.h\" of PresentationLayer from Widgets"}},
        Case{"header_under_another_prefix",
             {{"Foundation/models/include/widgets/model.h", "#pragma once\n"}},
             {"Foundation/models/include/widgets/model.h: a header of Foundation outside \"foundation/\""}},
        Case{"folder_of_no_layer",
             {{"Shell/window.cpp", "#include \"foundation/dictionary.h\"\n"}},
             {"Shell/window.cpp: lies in no layer's folder"}},
        Case{"other_files_are_not_read",
             {{"Widgets/rows/CMakeLists.txt", "#include \"application/main_window.h\"\n"}},
             {}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
