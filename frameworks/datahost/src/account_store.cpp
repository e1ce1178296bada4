/*
 * Keeps the accounts in one JSON document that is read afresh for each operation, so nothing but
 * the decoy hash stays in memory between calls. A sign-up gathers its problems as bits, hashes,
 * and then, under the mutex and the file lock, loads, checks, appends and saves. A login copies
 * the stored hash out under the mutex and does its hash work after releasing it. Reading takes no
 * file lock and relies on save replacing the file by a rename.
 */
#include "datahost/account_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "datahost/user_name.h"
#include "file_lock.h"
#include "lx/result.h"
#include "webgate/status.h"

namespace fs = std::filesystem;

namespace datahost {

namespace {

// Works byte by byte; the unsigned char parameter keeps bytes above 127 from reaching std::tolower
// as negative values, which would be undefined behaviour.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Bytes above 127 pass, so an address with UTF-8 letters is not refused here.
bool hasControlOrSpace(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 127; });
}

// The form a user name is looked up in.
struct NameKey {
    std::string text;  // the prepared name, or, when preparation refuses it, the name in ASCII lower case
    // Takes part in the comparison, so a refused name never equals a prepared one, even when their
    // texts are the same.
    bool prepared = false;
    bool operator==(const NameKey& other) const { return prepared == other.prepared && text == other.text; }
};

NameKey keyOf(const std::string& userName)
{
    const PreparedUserName prepared = prepareUserName(userName);
    return prepared.usable ? NameKey{prepared.name, true} : NameKey{lower(userName), false};
}

// The account stored under exactly `userName`, else the first under the same key.
std::optional<std::size_t> findAccount(const lx::JsonValue& accounts, const std::string& userName)
{
    // The exact pass comes first because two stored names may share a key: with "Anna" at 0 and
    // "anna" at 1, a search for "anna" must return 1, while the key alone would stop at 0.
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i]["user"].str() == userName) return i;
    const NameKey key = keyOf(userName);
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (keyOf(accounts[i]["user"].str()) == key) return i;
    return std::nullopt;
}

// Asked only after findAccount found nothing, so true means a different name that looks alike.
// Stored names go through keyOf first, so old spellings are compared in the form they are looked
// up in.
bool looksLikeAStoredName(const lx::JsonValue& accounts, const std::string& preparedName)
{
    const std::string skeleton = confusableSkeleton(preparedName);
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (confusableSkeleton(keyOf(accounts[i]["user"].str()).text) == skeleton) return true;
    return false;
}

// The sentence for the first problem of a sign-up, in the order the user can best act on.
std::string registrationMessage(int code, bool lookalike, const PreparedUserName& name)
{
    using webgate::Status;
    if (code & Status::kUserNameTaken)
        return lookalike ? "The user name looks like one that is already taken; choose one that reads differently."
                         : "The user name is already taken.";
    if (code & Status::kEmailTaken) return "The e-mail address is already registered.";
    if (code & Status::kInvalidEmail) return "The e-mail address is not valid.";
    // This bit has two causes, and name.usable tells them apart; when both name and password are
    // unusable, the name's refusal is the one shown.
    if (code & Status::kInvalidCredentials) return name.usable ? "The password may not be empty." : name.refusal;
    return std::string();
}

}  // namespace

bool isValidEmail(const std::string& email)
{
    if (email.size() > 254 || hasControlOrSpace(email)) return false;
    const std::size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    const std::string domain = email.substr(at + 1);
    const std::size_t dot = domain.find('.');
    // The domain is empty when '@' comes last; the test for a dot then fails first, so back() is
    // never called on an empty string.
    return dot != std::string::npos && dot != 0 && domain.back() != '.' && domain.find("..") == std::string::npos;
}

// The decoy reads hashing_ and not the parameter, which has been moved from by then; this needs
// hashing_ to stay declared before decoy_.
AccountStore::AccountStore(std::string file, PasswordHashing hashing)
    : file_(std::move(file)), hashing_(std::move(hashing)), decoy_(decoyHash(hashing_.iterations))
{
}

lx::JsonValue AccountStore::load() const
{
    lx::JsonValue document;
    if (fs::exists(file_)) {
        lx::Result result;
        // Throwing here keeps a damaged file from being taken for an empty store, which the next
        // sign-up would save over it.
        if (!document.fromFile(file_, result) || !document.isObject())
            throw std::runtime_error("account store unreadable: " + file_);
    }
    // Reached only when there is no file yet; the empty document exists in memory until a sign-up
    // saves it.
    if (!document.isObject()) {
        document = lx::JsonValue::object();
        document["version"] = 1;
        document["accounts"] = lx::JsonValue::array();
    }
    return document;
}

void AccountStore::prepareFolder() const
{
    const fs::path target(file_);
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path());
        ::chmod(target.parent_path().c_str(), 0700);
    }
}

// The caller must hold the mutex and the file lock: the temporary name is fixed, so two writers at
// once would mix their output.
void AccountStore::save(const lx::JsonValue& document) const
{
    const fs::path target(file_);
    const fs::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
        ::chmod(temporary.c_str(), 0600);
        // Written only after the chmod above, so the hashes never sit in a file that still has the
        // default mode.
        out << document.toString(true) << '\n';
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    // The stream is closed by now, and the rename within one folder replaces the old file in a
    // single step; a failure before it leaves the old accounts in place.
    fs::rename(temporary, target);
}

// Reports every problem it finds, not just the first: an empty password (1) with a registered
// address (8) gives code 9, and the message speaks of the address.
Registration AccountStore::registerUser(const std::string& email, const std::string& userName,
                                       const std::string& password)
{
    const PreparedUserName name = prepareUserName(userName);
    int code = webgate::Status::kOk;
    if (!isValidEmail(email)) code |= webgate::Status::kInvalidEmail;
    if (!name.usable || password.empty()) code |= webgate::Status::kInvalidCredentials;
    // Hashed before the lock, and whether the name is free or not.
    const PasswordHash hash = code == webgate::Status::kOk ? hashPassword(password, hashing_.iterations) : PasswordHash();

    // The mutex orders the threads of this store, the file lock the processes. The folder must
    // exist before the lock file can be created in it, and load must come after both locks, or
    // another sign-up's account would be lost on save.
    std::lock_guard<std::mutex> lock(mutex_);
    prepareFolder();
    // Another process's host may share the file: its change lands before this one reads.
    const FileLock changing(file_ + ".lock");
    lx::JsonValue document = load();
    lx::JsonValue& accounts = document["accounts"];
    bool lookalike = false;
    // The name goes in as typed, because findAccount needs the raw spelling for its exact pass. An
    // unusable name is not looked up and is reported only as unusable.
    if (name.usable && findAccount(accounts, userName)) {
        code |= webgate::Status::kUserNameTaken;
    } else if (name.usable && looksLikeAStoredName(accounts, name.name)) {
        code |= webgate::Status::kUserNameTaken;
        lookalike = true;
    }
    const std::string address = lower(email);
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (lower(accounts[i]["email"].str()) == address) code |= webgate::Status::kEmailTaken;
    if (code != webgate::Status::kOk) return Registration{code, registrationMessage(code, lookalike, name)};

    lx::JsonValue account = lx::JsonValue::object();
    account["user"] = name.name;
    account["email"] = email;
    // The hash is a real one here: bits are only ever added to the code, so kOk at this point
    // means it was kOk when the hash was made.
    account["password"] = hash.toJson();
    accounts.push_back(account);
    save(document);
    return Registration();
}

bool AccountStore::verify(const std::string& userName, const std::string& password) const
{
    std::optional<std::size_t> found;
    PasswordHash stored;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const lx::JsonValue document = load();
        const lx::JsonValue& accounts = document["accounts"];
        found = findAccount(accounts, userName);
        // Copied out, because the document ends with this block and the hash check runs after it.
        if (found) stored = PasswordHash::fromJson(accounts[*found]["password"]);
    }
    // An unknown name costs the same hash work, so the time of the answer tells nothing.
    const bool matches = hashing_.verify(found ? stored : decoy_, password);
    // A decoy match must not count, since the check is replaceable and could return true for it.
    return found && matches;
}

bool AccountStore::exists(const std::string& userName) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const lx::JsonValue document = load();
    return findAccount(document["accounts"], userName).has_value();
}

}  // namespace datahost
