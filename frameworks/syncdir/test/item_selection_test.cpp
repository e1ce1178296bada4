/*
 * Checks which items a client selects, given its flags, its excluded top folders and the item's
 * properties text. Each case sets up a new client with init(), adds flags and exclusions, and asks
 * isSelected() twice, unforced and forced. Nothing is downloaded.
 */
#include <gtest/gtest.h>

#include <set>

#include "syncdir/syncdir_http.h"
#include "temp_dir.h"

namespace {

using syncdir::testing::TempDir;

struct SelectionCase {
    const char* name;
    std::set<std::string> flags;
    std::set<std::string> excluded;
    std::string relativePath;
    std::string properties;
    bool selected;
    // The answer when the last argument is true. Forcing overrides an exclusion but not a flag
    // mismatch, which is why the "other flag" case stays false.
    bool selectedForced;
};

TEST(ItemSelection, FlagsAndExcludedTopFolders)
{
    // Without flags on the client, or properties on the item, the flags rule nothing out.
    // Otherwise the whole properties text must equal one flag, including its case.
    const SelectionCase cases[] = {
        {"no properties, flags", {"windows"}, {}, "a.bin", "", true, true},
        {"no flags", {}, {}, "a.bin", "common_dxt1", true, true},
        {"matching flag", {"windows", "common_dxt1"}, {}, "a.bin", "common_dxt1", true, true},
        {"other flag", {"windows"}, {}, "a.bin", "linux", false, false},
        {"case differs", {"windows"}, {}, "a.bin", "Windows", false, false},
        {"properties is one flag, not a list", {"windows"}, {}, "a.bin", "windows common_dxt1", false, false},
        {"excluded top folder", {}, {"data"}, "data/x/y.bin", "", false, true},
        {"excluded beats a matching flag", {"windows"}, {"data"}, "data/y.bin", "windows", false, true},
        {"only the top component counts", {}, {"data/x"}, "data/x/y.bin", "", true, true},
        {"excluded file directly in the target", {}, {"top.bin"}, "top.bin", "", false, true},
    };
    TempDir dir;
    for (const SelectionCase& c : cases) {
        // Flags and exclusions add up on a client, so each case needs a new one.
        syncdir::SyncDirHttp sync;
        // No case calls connect(), so nothing has to answer at this URL.
        ASSERT_TRUE(sync.init("http://127.0.0.1:9/m.json", syncdir::fileUriFromPath(dir.path().string())));
        for (const auto& f : c.flags) sync.addFlag(f);
        for (const auto& e : c.excluded) sync.addExcludedPath(e);
        // Exclusions are compared with the first component below the target folder, so the path
        // has to start from the client's own getTargetDir(). For "data/x/y.bin" that component is
        // "data", which the exclusion "data/x" does not equal.
        const auto local = sync.getTargetDir() / c.relativePath;
        EXPECT_EQ(sync.isSelected(c.properties, local, false), c.selected) << c.name;
        EXPECT_EQ(sync.isSelected(c.properties, local, true), c.selectedForced) << c.name;
    }
}

}  // namespace
