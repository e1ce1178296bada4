// The staged data folder: what the build puts there, and what the program's sync copies from
// the embedded data host into an empty cache.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "datahost/testing/served_host.h"
#include "qb/image_files.h"
#include "qb/resources.h"
#include "qb/test_base_qb.h"
#include "qb/testing/temp_folder.h"
#include "syncdir/sync_dir.h"
#include "webgate/services.h"

namespace fs = std::filesystem;

namespace {

// Relative to the tests' data folder (the synchronised "data"), as the plug-ins open them.
const std::vector<std::string> kStagedFiles = {
    "qb/src_gl/common/fsq.vs",
    "qb/src_gl/common/fsq.fs",
    "qb/src_common/kernel_dialect.h",
    "qb/media/common/calcu_noviz.png",
    "qb/media/20/tvl1/pinwheels_1fps.ogg",
};

const std::string kTestData = CALCUVIA_STAGE "/data/data";

// The no-visualisation picture as a plug-in reads it below a read path.
qb::Image noVizImage(const std::string& readPath)
{
    qb::Resources& resources = qb::Resources::instance();
    const std::string previous = resources.readPath();
    resources.setReadPath(readPath);
    qb::Image image = qb::loadPNG(qb::TestBaseQB::kNoVizImage, false);
    resources.setReadPath(previous);
    return image;
}

}  // namespace

TEST(StageData, AuthoredAndGeneratedFiles)
{
    for (const std::string file : {"qb/src_gl/common/fsq.vs", "qb/src_gl/common/fsq.fs"}) {
        const std::string staged = qb::testing::readFile(kTestData + "/" + file);
        EXPECT_EQ(staged, qb::testing::readFile(CALCUVIA_SOURCE "/data/" + file)) << file;
        // The program builder puts the version line first.
        EXPECT_EQ(staged.find("#version"), std::string::npos) << file;
        EXPECT_NE(staged.find("void main()"), std::string::npos) << file;
    }
    const qb::Image image = noVizImage(kTestData + "/qb/");
    EXPECT_EQ(image.format(), qb::Image::RGBA8);
    EXPECT_EQ(image.width(), 1280);
    EXPECT_EQ(image.height(), 720);
    // Opaque, and a picture rather than a plain fill.
    std::size_t transparent = 0;
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < image.byteCount(); i += 4) {
        if (image.data()[i + 3] != 255) ++transparent;
        colours.insert(image.data()[i] | image.data()[i + 1] << 8 | image.data()[i + 2] << 16);
    }
    EXPECT_EQ(transparent, 0u);
    EXPECT_GT(colours.size(), 100u);
}

TEST(StageData, SyncFromTheEmbeddedDataHostCopiesIt)
{
    // The data host the program embeds, serving the stage as it serves <installation>/data.
    qb::testing::TempFolder appData("stage data app"), cache("stage data cache");
    datahost::DataHostOptions options;
    options.dataRoot = CALCUVIA_STAGE "/data";
    options.stateDir = appData.path() + "/datahost";
    datahost::testing::ServedHost host(options, appData.path());
    ASSERT_TRUE(host.connectServices());
    webgate::Services& services = webgate::Services::instance();

    std::string message, stamp;
    std::vector<std::string> hosts;
    ASSERT_TRUE(services.handshake("linux", "calcuvia", "2.0.2", "box", "en_US", "s", "s", "b", message, stamp, hosts)
                    .good());
    ASSERT_FALSE(hosts.empty());
    EXPECT_EQ(hosts[0].rfind("http://127.0.0.1:", 0), 0u) << hosts[0];

    // Into the cache's synchronised folder, as the program does.
    const std::string synchronized = cache.path() + "/synchronized";
    std::unique_ptr<syncdir::SyncDir> sync = syncdir::createSyncDir(hosts[0], syncdir::fileUriFromPath(synchronized));
    ASSERT_TRUE(sync);
    ASSERT_EQ(sync->connect().status, 0);
    ASSERT_EQ(sync->plan().status, 0);
    const syncdir::SyncResult result = sync->sync();
    ASSERT_EQ(result.status, 0) << result.message;

    // Where the program's read path ("synchronized/data/<prefix>/") finds them.
    for (const std::string& file : kStagedFiles) {
        const std::string copy = synchronized + "/data/" + file;
        ASSERT_TRUE(fs::is_regular_file(copy)) << copy;
        EXPECT_EQ(qb::testing::readFile(copy), qb::testing::readFile(kTestData + "/" + file)) << file;
    }
    EXPECT_EQ(noVizImage(synchronized + "/data/qb/").format(), qb::Image::RGBA8);
}
