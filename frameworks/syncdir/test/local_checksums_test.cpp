/*
 * Checks the checksums that LocalChecksums reads ahead for the files below a folder. checksumOf()
 * takes a path and the file's current stamp, and answers only if the file is still in the state it
 * was read in; an empty string means that it has no answer. Links, files behind links and
 * temporary download files must get none.
 */
#include <gtest/gtest.h>

#include <Poco/MD5Engine.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "syncdir/local_checksums.h"
#include "temp_dir.h"

namespace fs = std::filesystem;
using syncdir::FileStamp;
using syncdir::LocalChecksums;
using syncdir::testing::TempDir;
using syncdir::testing::writeFile;

namespace {

std::string md5Of(const std::string& content)
{
    Poco::MD5Engine engine;
    engine.update(content.data(), static_cast<unsigned>(content.size()));
    return Poco::DigestEngine::digestToHex(engine.digest());
}

// Uses lstat, so for a link the stamp is that of the link itself and not of the file it points to.
FileStamp stampOf(const fs::path& file)
{
    struct ::stat status {};
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return FileStamp::of(status);
}

// What happens to "sub/a.bin" (written before the reading) after the folder was read, and
// whether the checksum read then still answers for the file as it is now.
struct Case {
    const char* name;
    std::function<void(const fs::path& root)> afterReading;
    bool answered;
};

const std::string kContent = "the bytes read ahead";

}  // namespace

TEST(LocalChecksums, AnswerOnlyForFilesInTheStateTheyWereReadIn)
{
    const Case cases[] = {
        {"unchanged", [](const fs::path&) {}, true},
        {"the same size rewritten, times set back",
         [](const fs::path& root) {
             // The size and the restored modification time are the same as before, so these alone
             // would hide the change. The system sets the status change time itself on a write and
             // on utimensat, and that cannot be set back.
             const fs::path file = root / "sub/a.bin";
             struct ::stat before {};
             ASSERT_EQ(::stat(file.c_str(), &before), 0);
             writeFile(file, std::string(kContent.size(), 'x'));
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         },
         false},
        {"replaced by another file of the same bytes",
         [](const fs::path& root) {
             // The new file has the same bytes but is another inode, so the old checksum must not
             // answer even though it would still be right.
             writeFile(root / "sub/a.new", kContent);
             fs::rename(root / "sub/a.new", root / "sub/a.bin");
         },
         false},
    };
    for (const Case& c : cases) {
        TempDir root("local checksums #1");
        writeFile(root.path() / "sub/a.bin", kContent);
        LocalChecksums checksums(root.path());
        const fs::path file = root.path() / "sub/a.bin";
        checksums.checksumOf(file, stampOf(file));  // waits until the folder is read
        c.afterReading(root.path());
        // The stamp is taken anew after the change, as a caller would do. The path is spelled with
        // "./" to show that the lookup does not depend on the spelling.
        const std::string answer = checksums.checksumOf(root.path() / "sub/./a.bin", stampOf(file));
        EXPECT_EQ(answer, c.answered ? md5Of(kContent) : "") << c.name;
    }
}

TEST(LocalChecksums, LinksAndFilesBehindLinksAreNotRead)
{
    TempDir outside("local checksums outside");
    writeFile(outside.path() / "secret.bin", kContent);
    TempDir root("local checksums root");
    writeFile(root.path() / "plain.bin", kContent);
    // One link to a file and one to a folder, both leading to the same file outside the root.
    fs::create_symlink(outside.path() / "secret.bin", root.path() / "link.bin");
    fs::create_directory_symlink(outside.path(), root.path() / "linked");
    LocalChecksums checksums(root.path());
    EXPECT_EQ(checksums.checksumOf(root.path() / "plain.bin", stampOf(root.path() / "plain.bin")), md5Of(kContent));
    EXPECT_EQ(checksums.checksumOf(root.path() / "link.bin", stampOf(root.path() / "link.bin")), "");
    const fs::path behind = root.path() / "linked/secret.bin";
    struct ::stat status {};
    ASSERT_EQ(::stat(behind.c_str(), &status), 0);
    // The stamp is the real file's own, so a stale stamp cannot explain the empty answer: the file
    // was not read, because its path leads through a link.
    EXPECT_EQ(checksums.checksumOf(behind, FileStamp::of(status)), "");
}

TEST(LocalChecksums, TemporaryDownloadFilesAreNotRead)
{
    TempDir root("local checksums temporary");
    // Has the form of a temporary name, with the checksum of its real content. Even so it must get
    // no answer, while a.bin beside it, with the same bytes, does.
    const fs::path temporary = root.path() / "sub" / (".syncdir-" + md5Of(kContent) + ".part");
    writeFile(root.path() / "sub/a.bin", kContent);
    writeFile(temporary, kContent);
    LocalChecksums checksums(root.path());
    EXPECT_EQ(checksums.checksumOf(root.path() / "sub/a.bin", stampOf(root.path() / "sub/a.bin")), md5Of(kContent));
    EXPECT_EQ(checksums.checksumOf(temporary, stampOf(temporary)), "");
}
