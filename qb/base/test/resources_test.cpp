/*
 * Tests opening, measuring and saving files, including what is logged and which failures throw.
 * Resources is one shared instance, so tests that change its read path do so through a guard that
 * puts the old one back. Log output is captured and compared line by line, with the level number
 * in front of the text. Sizes are preset to odd values in several tests to show that the call
 * really overwrites them.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb/resources.h"
#include "qb/testing/temp_folder.h"

using lx::testing::LogCapture;
using qb::Resources;
using qb::testing::TempFolder;

namespace {

// Reads from the current position to the end, so it also reveals a stream that was not rewound.
std::string readAll(std::ifstream& in) { return std::string(std::istreambuf_iterator<char>(in), {}); }

// Sets the read path for the scope and restores it afterwards (the instance is the plug-in's).
class ReadPath {
public:
    // The old path is saved in the initialiser, before the body replaces it.
    explicit ReadPath(const std::string& path) : previous_(Resources::instance().readPath())
    {
        Resources::instance().setReadPath(path);
    }
    ~ReadPath() { Resources::instance().setReadPath(previous_); }

private:
    std::string previous_;
};

}  // namespace

TEST(QbResources, InstanceIsOneAndStartsEmpty)
{
    EXPECT_EQ(&Resources::instance(), &Resources::instance());
    // Holds only while other tests in the same process restore the read path they change.
    EXPECT_EQ(Resources::instance().readPath(), "");
    EXPECT_EQ(Resources::instance().writePath(), "");
}

TEST(QbResources, NameIsJoinedWithOneSlashWhateverItLooksLike)
{
    TempFolder folder;
    qb::testing::writeFile(folder.file("media/x.png"), "xpng");
    // Declared after the folder and so destroyed first: the read path is restored before the
    // folder object goes away.
    ReadPath path(folder.path());

    std::uint64_t size = 99;
    // The join adds its slash even if the name starts with one. The double slash is harmless to
    // the file system but stays visible in the log line below.
    qb::InputStream leading = Resources::instance().openWithSize("/media/x.png", size);  // "<read>//media/x.png"
    ASSERT_TRUE(leading);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(readAll(*leading), "xpng");  // positioned at the start after the size

    LogCapture log;
    EXPECT_THROW(Resources::instance().open("/media/y.png"), std::runtime_error);
    // Comparing the whole vector also proves that nothing else was logged, such as a line for the
    // open attempt.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"3 File not found: " + folder.path() + "//media/y.png"});
}

TEST(QbResources, MissingResourceThrowsFileOpenFailed)
{
    TempFolder folder;
    ReadPath path(folder.path());
    try {
        std::uint64_t size = 0;
        Resources::instance().openWithSize("missing.bin", size);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The text is a fixed code without the file name; the path appears only in the log.
        EXPECT_STREQ(e.what(), "FILE_OPEN_FAILED");
    }
}

TEST(QbResources, OpenStreamReportsMissingFilesOnlyWhenAsked)
{
    TempFolder folder;
    const std::string missing = folder.file("none.dat");
    LogCapture log;
    EXPECT_EQ(Resources::openStream(missing, false), nullptr);
    // The attempt is logged in any case; the flag controls only the second line, which has the
    // higher level 5.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"3 OpenResource: " + missing});

    log.clear();
    std::uint64_t size = 5;
    EXPECT_EQ(Resources::openStreamWithSize(missing, size, true), nullptr);
    // A missing file sets the size to 0 and does not leave the 5 in place.
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"3 OpenResource: " + missing, "5 File not found: " + missing}));
}

TEST(QbResources, ZeroLengthFileOpensWithSizeZero)
{
    TempFolder folder;
    qb::testing::writeFile(folder.file("empty.bin"), "");
    std::uint64_t size = 7;
    // An empty file gives a stream and a missing one gives null, although the size is 0 for both.
    EXPECT_NE(Resources::openStreamWithSize(folder.file("empty.bin"), size, true), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_NE(qb::loadFile(folder.file("empty.bin"), size), nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(QbResources, LoadFileNamesTheMissingPathWithoutLogging)
{
    LogCapture log;
    std::uint64_t size = 0;
    try {
        qb::loadFile("/nonexistent/calcuvia/file.bin", size);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not load /nonexistent/calcuvia/file.bin");
    }
    // loadFile puts the path into the exception instead of logging it, unlike Resources::open.
    EXPECT_TRUE(log.messages().empty());
}

TEST(QbResources, SaveFileWritesTruncatesAndReportsFailure)
{
    TempFolder folder;
    const std::string file = folder.file("out.bin");
    // The zero byte in the middle shows that the length decides how much is written, not a
    // terminator.
    const char bytes[] = {'a', '\0', 'b'};
    qb::saveFile(bytes, 3, file);
    EXPECT_EQ(qb::testing::readFile(file), std::string(bytes, 3));
    // Zero bytes still truncate the existing file, which held three bytes before.
    qb::saveFile(bytes, 0, file);
    EXPECT_EQ(qb::testing::readFile(file), "");

    try {
        qb::saveFile(bytes, 3, folder.file("no such folder/out.bin"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Could not save " + folder.file("no such folder/out.bin") +
                                             ": No such file or directory");
    }
}

TEST(QbResources, SaveFileReportsAFullDevice)
{
    const char bytes[1] = {'x'};
    std::ifstream probe("/dev/full");
    if (!probe.is_open()) GTEST_SKIP() << "no /dev/full";
    // A single byte fits into the stream's buffer, so the device may refuse it only at close. This
    // covers the check that saveFile makes after closing.
    EXPECT_THROW(qb::saveFile(bytes, 1, "/dev/full"), std::runtime_error);
}
