#include <gtest/gtest.h>
#include <sys/stat.h>

#include "test_support.h"
#include "webgate/status.h"
#include "datahost/account_store.h"

using webgate::Status;
using datahost::AccountStore;
using datahost::testing::TempDir;

namespace {

std::string storeFile(const TempDir& dir)
{
    return dir.str("state/accounts.json");
}

}  // namespace

TEST(AccountStore, RegisteredUsersVerifyWithTheirPasswordOnly)
{
    TempDir dir;
    AccountStore store(storeFile(dir));
    ASSERT_EQ(store.registerUser("ann@example.org", "ann", "first password"), webgate::Status::kOk);
    EXPECT_TRUE(store.verify("ann", "first password"));
    EXPECT_TRUE(store.verify("ANN", "first password"));
    EXPECT_FALSE(store.verify("ann", "First password"));
    EXPECT_FALSE(store.verify("bob", "first password"));
    // A second store over the same file sees the account.
    EXPECT_TRUE(AccountStore(storeFile(dir)).verify("ann", "first password"));
}

TEST(AccountStore, RefusalsCarryEveryBitThatApplies)
{
    TempDir dir;
    AccountStore store(storeFile(dir));
    ASSERT_EQ(store.registerUser("ann@example.org", "ann", "pw"), webgate::Status::kOk);
    struct Case {
        const char* email;
        const char* user;
        const char* password;
        int expected;
    };
    const Case cases[] = {
        {"other@example.org", "Ann", "pw", webgate::Status::kUserNameTaken},
        {"ANN@example.org", "bob", "pw", webgate::Status::kEmailTaken},
        {"ann@example.org", "ann", "pw", webgate::Status::kUserNameTaken | webgate::Status::kEmailTaken},
        {"not-an-address", "bob", "pw", webgate::Status::kInvalidEmail},
        {"bob@localhost", "bob", "pw", webgate::Status::kInvalidEmail},
        {"bob@example.org", "", "pw", webgate::Status::kInvalidCredentials},
        {"bob@example.org", "bob", "", webgate::Status::kInvalidCredentials},
        {"bob@example.org", "bo\nb", "pw", webgate::Status::kInvalidCredentials},
        {"a b@example.org", "ann", "", webgate::Status::kUserNameTaken | webgate::Status::kInvalidEmail | webgate::Status::kInvalidCredentials},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.registerUser(c.email, c.user, c.password), c.expected) << c.email << " " << c.user;
    EXPECT_FALSE(store.exists("bob"));
}

TEST(AccountStore, FileHoldsNoPasswordAndIsPrivate)
{
    TempDir dir;
    AccountStore store(storeFile(dir));
    ASSERT_EQ(store.registerUser("ann@example.org", "ann", "Tr0ub4dor&3"), webgate::Status::kOk);
    ASSERT_EQ(store.registerUser("bob@example.org", "bob", "Tr0ub4dor&3"), webgate::Status::kOk);
    const std::string text = datahost::testing::readFile(storeFile(dir));
    EXPECT_NE(text.find("\"ann\""), std::string::npos);
    EXPECT_FALSE(datahost::testing::anyFileContains(dir.path(), "Tr0ub4dor"));
    struct stat info {};
    ASSERT_EQ(::stat(storeFile(dir).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(AccountStore, UnreadableFileIsAnErrorNotAnEmptyStore)
{
    TempDir dir;
    datahost::testing::writeFile(storeFile(dir), "{not json");
    AccountStore store(storeFile(dir));
    EXPECT_THROW(store.registerUser("ann@example.org", "ann", "pw"), std::runtime_error);
    EXPECT_EQ(datahost::testing::readFile(storeFile(dir)), "{not json");
}
