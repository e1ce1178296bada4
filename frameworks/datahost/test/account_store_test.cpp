/*
 * Exercises AccountStore against a real file in a new temporary directory for each test: sign-up
 * and its refusal codes, password checks, what the file holds, and stores that share one file.
 * Tests that only need speed lower the hash iterations. Two tests replace the verify function of
 * PasswordHashing, one to record which hashes are checked and one to make concurrent checks wait
 * for each other. Opening a second store on the same path is how tests see what was really
 * written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "test_support.h"
#include "webgate/status.h"
#include "datahost/account_store.h"
#include "lx/json.h"
#include "lx/result.h"

using webgate::Status;
using datahost::AccountStore;
using datahost::PasswordHash;
using datahost::PasswordHashing;
using datahost::testing::TempDir;

namespace {

// The path depends on the directory alone, so stores made from one TempDir share one file.
std::string storeFile(const TempDir& dir)
{
    return dir.str("state/accounts.json");
}

}  // namespace

TEST(AccountStore, RegisteredUsersVerifyWithTheirPasswordOnly)
{
    TempDir dir;
    AccountStore store(storeFile(dir));
    ASSERT_EQ(store.registerUser("ann@example.org", "ann", "first password").code, Status::kOk);
    EXPECT_TRUE(store.verify("ann", "first password"));
    // The name is matched without regard to case, while the next check shows that the password is
    // not.
    EXPECT_TRUE(store.verify("ANN", "first password"));
    EXPECT_FALSE(store.verify("ann", "First password"));
    EXPECT_FALSE(store.verify("bob", "first password"));
    // A second store over the same file sees the account.
    EXPECT_TRUE(AccountStore(storeFile(dir)).verify("ann", "first password"));
}

// The codes are bit flags joined by OR and compared for equality, so a bit too many fails as
// surely as a missing one.
TEST(AccountStore, RefusalsCarryEveryBitThatApplies)
{
    TempDir dir;
    AccountStore store(storeFile(dir));
    ASSERT_EQ(store.registerUser("ann@example.org", "ann", "pw").code, Status::kOk);
    struct Case {
        const char* email;
        const char* user;
        const char* password;
        int expected;
    };
    // The last row sets three bits at once: "ann" is registered, the address has a space in it,
    // and the password is empty. A check that stopped at the first fault would return only one of
    // them.
    const Case cases[] = {
        {"other@example.org", "Ann", "pw", Status::kUserNameTaken},
        {"ANN@example.org", "bob", "pw", Status::kEmailTaken},
        {"ann@example.org", "ann", "pw", Status::kUserNameTaken | Status::kEmailTaken},
        {"not-an-address", "bob", "pw", Status::kInvalidEmail},
        {"bob@localhost", "bob", "pw", Status::kInvalidEmail},
        {"bob@example.org", "", "pw", Status::kInvalidCredentials},
        {"bob@example.org", "bob", "", Status::kInvalidCredentials},
        {"bob@example.org", "bo\nb", "pw", Status::kInvalidCredentials},
        {"a b@example.org", "ann", "", Status::kUserNameTaken | Status::kInvalidEmail | Status::kInvalidCredentials},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store.registerUser(c.email, c.user, c.password).code, c.expected) << c.email << " " << c.user;
    // Several rows tried "bob" and all were refused, so none of them may have left an account
    // behind.
    EXPECT_FALSE(store.exists("bob"));
}

TEST(AccountStore, FileHoldsNoPasswordAndIsPrivate)
{
    TempDir dir;
    AccountStore store(storeFile(dir));
    ASSERT_EQ(store.registerUser("ann@example.org", "ann", "Tr0ub4dor&3").code, Status::kOk);
    ASSERT_EQ(store.registerUser("bob@example.org", "bob", "Tr0ub4dor&3").code, Status::kOk);
    const std::string text = datahost::testing::readFile(storeFile(dir));
    // Shows that the account did reach the file in readable form, so the search for the password
    // below is not passing on an empty file.
    EXPECT_NE(text.find("\"ann\""), std::string::npos);
    // Looks through the whole directory, so a leftover temporary file would count too. The search
    // text stops before "&3", which a JSON writer might escape.
    EXPECT_FALSE(datahost::testing::anyFileContains(dir.path(), "Tr0ub4dor"));
    struct stat info {};
    ASSERT_EQ(::stat(storeFile(dir).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Treating a damaged file as empty would let the next sign-up overwrite all accounts; the content
// must survive the failed call byte for byte.
TEST(AccountStore, UnreadableFileIsAnErrorNotAnEmptyStore)
{
    TempDir dir;
    datahost::testing::writeFile(storeFile(dir), "{not json");
    // Construction is outside the expectation: the error has to come from the call that needs the
    // accounts.
    AccountStore store(storeFile(dir));
    EXPECT_THROW(store.registerUser("ann@example.org", "ann", "pw"), std::runtime_error);
    EXPECT_EQ(datahost::testing::readFile(storeFile(dir)), "{not json");
}

namespace {

// Hashing at few iterations that records each hash it checks a password against.
class RecordedHashing {
public:
    // The returned function holds `this`, so the recorder must outlive the store that uses it; the
    // test below declares it first for that reason.
    PasswordHashing hashing()
    {
        PasswordHashing hashing;
        hashing.iterations = 1000;
        hashing.verify = [this](const PasswordHash& hash, const std::string& password) {
            {
                // The lock covers the list only and is released before the slow hash, so recording
                // does not make checks wait for each other.
                std::lock_guard<std::mutex> lock(mutex_);
                checked_.push_back(hash);
            }
            // The real check still decides the result, so logins behave as usual.
            return datahost::verifyPassword(hash, password);
        };
        return hashing;
    }
    std::vector<PasswordHash> checked()
    {
        // Returns a copy made under the lock, which the caller can read while further checks are
        // recorded.
        std::lock_guard<std::mutex> lock(mutex_);
        return checked_;
    }

private:
    std::mutex mutex_;
    std::vector<PasswordHash> checked_;
};

}  // namespace

// If an unknown name returned without hashing, the quicker answer would tell which names exist.
// The test counts and compares the hashes checked instead of measuring time.
TEST(AccountStore, AnUnknownNameCostsTheSameHashWork)
{
    TempDir dir;
    RecordedHashing recorded;
    AccountStore store(storeFile(dir), recorded.hashing());
    ASSERT_EQ(store.registerUser("ann@example.org", "ann", "pw").code, Status::kOk);

    // The order of these three calls fixes the indexes used below: 0 is the unknown name, 1 and 2
    // are Ann's own hash.
    EXPECT_FALSE(store.verify("nobody", "pw"));
    EXPECT_FALSE(store.verify("ann", "wrong"));
    EXPECT_TRUE(store.verify("ann", "pw"));
    const std::vector<PasswordHash> checked = recorded.checked();
    ASSERT_EQ(checked.size(), 3u);
    // The unknown name was checked against a well-formed hash of the same iterations as a real one.
    const PasswordHash& decoy = checked[0];
    EXPECT_EQ(decoy.iterations, checked[1].iterations);
    EXPECT_EQ(decoy.iterations, 1000);
    EXPECT_EQ(decoy.salt.size(), checked[1].salt.size());
    EXPECT_EQ(decoy.hash.size(), checked[1].hash.size());
    // Equal sizes but different bytes: the unknown name must not be checked against Ann's real
    // hash.
    EXPECT_NE(decoy.hash, checked[1].hash);
}

TEST(AccountStore, LoginsHashInParallel)
{
    TempDir dir;
    PasswordHashing hashing;
    hashing.iterations = 1000;
    std::mutex mutex;
    std::condition_variable changed;
    // Both counters are guarded by `mutex`. `inside` never goes down, so a thread that wakes late
    // still finds the condition true after the other has moved on.
    int inside = 0, sawBoth = 0;
    // Each check waits until two run at once: under a store-wide lock the first one waits in vain.
    hashing.verify = [&](const PasswordHash& hash, const std::string& password) {
        std::unique_lock<std::mutex> lock(mutex);
        ++inside;
        changed.notify_all();
        // With serialized checks the first waits out its 10 seconds with `inside` at 1 and is not
        // counted; the second then finds 2 at once, leaving `sawBoth` at 1. Only overlapping
        // checks bring it to 2.
        if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside >= 2; })) ++sawBoth;
        // Released before hashing, so the test's own lock does not serialize the work.
        lock.unlock();
        return datahost::verifyPassword(hash, password);
    };
    AccountStore store(storeFile(dir), hashing);
    ASSERT_EQ(store.registerUser("ann@example.org", "ann", "pw").code, Status::kOk);

    // Both start as the opposite of what is expected, so a call that stored no result would fail
    // the test.
    bool annIn = false, unknownIn = true;
    std::thread other([&] { unknownIn = store.verify("nobody", "pw"); });
    annIn = store.verify("ann", "pw");
    // Joining first makes it valid to read `unknownIn` and `sawBoth` without the lock.
    other.join();
    EXPECT_EQ(sawBoth, 2);
    EXPECT_TRUE(annIn);
    EXPECT_FALSE(unknownIn);
}

// A store that wrote back a list read before the other's last write would drop accounts without an
// error. Hence both the returned codes and the final file are checked.
TEST(AccountStore, StoresOfTwoHostsOnOneFileLoseNoSignUp)
{
    TempDir dir;
    PasswordHashing fast;
    fast.iterations = 1;
    // Two stores as two host processes have them: each with its own lock in memory.
    AccountStore first(storeFile(dir), fast), second(storeFile(dir), fast);
    constexpr int kEach = 100;
    // One list for each thread, so neither needs a lock.
    std::vector<std::string> failures[2];
    const auto signUp = [&](AccountStore& store, const std::string& prefix, std::vector<std::string>& failed) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = prefix + std::to_string(i);
            // An exception that left the thread function would end the whole test program; here it
            // becomes a listed failure with its text.
            try {
                if (store.registerUser(name + "@example.org", name, "password").code != Status::kOk)
                    failed.push_back(name);
            } catch (const std::exception& e) {
                failed.push_back(name + ": " + e.what());
            }
        }
    };
    std::thread a([&] { signUp(first, "a", failures[0]); });
    std::thread b([&] { signUp(second, "b", failures[1]); });
    a.join();
    b.join();
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(failures[0].empty()) << failures[0].front();
    EXPECT_TRUE(failures[1].empty()) << failures[1].front();
    // Opened after both writers are done, so it depends on the file and not on what either store
    // holds in memory.
    const AccountStore reader(storeFile(dir), fast);
    int missing = 0;
    // Each negated lookup adds 0 or 1, so the sum counts missing accounts among all 200.
    for (int i = 0; i < kEach; ++i) missing += !reader.exists("a" + std::to_string(i)) + !reader.exists("b" + std::to_string(i));
    EXPECT_EQ(missing, 0);
}

TEST(AccountStore, NamesThatOnlyLookLikeATakenOneAreRefusedAtSignUp)
{
    TempDir dir;
    PasswordHashing fast;
    fast.iterations = 1;
    AccountStore store(storeFile(dir), fast);
    ASSERT_EQ(store.registerUser("racer@example.org", "Racer", "pw").code, Status::kOk);
    struct Case {
        const char* name;
        std::string user;
        int code;
        const char* message;
    };
    // The literal is split after \x81 because the "e" that follows is a hex digit and would be
    // read as part of the escape. The messages tell the cases apart: full-width letters prepare to
    // "racer" itself and are taken, while the Cyrillic name stays different and only looks alike.
    const Case cases[] = {
        {"a Cyrillic es", "Ra\xD1\x81" "er", Status::kUserNameTaken,
         "The user name looks like one that is already taken; choose one that reads differently."},
        {"a zero-width space", "Racer\xE2\x80\x8B", Status::kInvalidCredentials,
         "The user name may not hold U+200B (an invisible or formatting character)."},
        {"full-width letters", "\xEF\xBC\xB2\xEF\xBD\x81\xEF\xBD\x83\xEF\xBD\x85\xEF\xBD\x92", Status::kUserNameTaken,
         "The user name is already taken."},
        {"another case", "RACER", Status::kUserNameTaken, "The user name is already taken."},
        {"a leading space", " Racer", Status::kInvalidCredentials,
         "The user name may not begin or end with a space or hold two spaces in a row."},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new address for each row keeps kEmailTaken out of the codes.
        const std::string email = "other" + std::to_string(++index) + "@example.org";
        const datahost::Registration registration = store.registerUser(email, c.user, "pw");
        EXPECT_EQ(registration.code, c.code);
        EXPECT_EQ(registration.message, c.message);
    }
    // The account is found under what prepares to its name only, and no other was stored.
    EXPECT_TRUE(store.verify("\xEF\xBC\xB2\xEF\xBD\x81\xEF\xBD\x83\xEF\xBD\x85\xEF\xBD\x92", "pw"));
    // Looking alike matters at sign-up only; a login with the look-alike must not open Racer's
    // account.
    EXPECT_FALSE(store.verify("Ra\xD1\x81" "er", "pw"));
    EXPECT_FALSE(store.verify("Racer\xE2\x80\x8B", "pw"));
    EXPECT_FALSE(store.exists("Ra\xD1\x81" "er"));
    // A name that reads differently is still accepted, so the look-alike check does not refuse too
    // much.
    EXPECT_EQ(store.registerUser("other@example.org", "Rider", "pw").code, Status::kOk);
}

TEST(AccountStore, AccountsStoredBeforeNamesWerePreparedKeepWorking)
{
    TempDir dir;
    // A file as hosts wrote it before: names as typed, one that preparation refuses now.
    lx::JsonValue document = lx::JsonValue::object();
    document["version"] = 1;
    document["accounts"] = lx::JsonValue::array();
    // Writes the user name exactly as given, without preparation, which registerUser could not be
    // used for.
    const auto add = [&](const std::string& user, const std::string& email, const std::string& password) {
        lx::JsonValue account = lx::JsonValue::object();
        account["user"] = user;
        account["email"] = email;
        account["password"] = datahost::hashPassword(password, 1).toJson();
        document["accounts"].push_back(account);
    };
    // The first begins with a capital E acute, which preparation would lowercase. The second ends
    // in U+2603, a symbol outside ASCII that preparation refuses.
    const std::string emile = "\xC3\x89mile", snowman = "Ann\xE2\x98\x83";
    add(emile, "emile@example.org", "first");
    add(snowman, "ann@example.org", "second");
    datahost::testing::writeFile(storeFile(dir), document.toString(true));
    PasswordHashing fast;
    fast.iterations = 1;
    AccountStore store(storeFile(dir), fast);

    struct Case {
        const char* name;
        std::string user;
        const char* password;
    };
    // The decomposed row is an E followed by U+0301, which preparation lowercases and composes
    // into the same name as the other spellings. The snowman name has no prepared form, so its
    // rows cover matching by the stored text with ASCII case ignored.
    const Case logins[] = {
        {"as stored", emile, "first"},
        {"prepared", "\xC3\xA9mile", "first"},
        {"upper case", "\xC3\x89MILE", "first"},
        {"decomposed", "E\xCC\x81mile", "first"},
        {"refused by preparation, as stored", snowman, "second"},
        {"refused by preparation, in ASCII upper case", "ANN\xE2\x98\x83", "second"},
    };
    for (const Case& c : logins) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(store.verify(c.user, c.password));
        EXPECT_FALSE(store.verify(c.user, "wrong"));
        EXPECT_TRUE(store.exists(c.user));
    }
    // The new spelling and the stored one are both "\xC3\xA9mile" once prepared, so the older
    // account still blocks the name although its stored text differs.
    EXPECT_EQ(store.registerUser("new@example.org", "\xC3\xA9MILE", "pw").code, Status::kUserNameTaken);
    // This sign-up makes the store write the file again, which is when old entries could be
    // altered; the comparison below depends on it.
    ASSERT_EQ(store.registerUser("bob@example.org", "bob", "pw").code, Status::kOk);
    // The stored accounts are left as they were.
    lx::JsonValue stored;
    lx::Result result;
    ASSERT_TRUE(stored.fromFile(storeFile(dir), result));
    ASSERT_EQ(stored["accounts"].size(), 3u);
    // Whole entries are compared as text, so a changed name, address or password hash would show.
    EXPECT_EQ(stored["accounts"][0].toString(false), document["accounts"][0].toString(false));
    EXPECT_EQ(stored["accounts"][1].toString(false), document["accounts"][1].toString(false));
    EXPECT_EQ(stored["accounts"][2]["user"].str(), "bob");
}
