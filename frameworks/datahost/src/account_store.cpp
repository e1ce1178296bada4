#include "datahost/account_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "file_lock.h"
#include "lx/result.h"
#include "webgate/status.h"

namespace fs = std::filesystem;

namespace datahost {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool hasControlOrSpace(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 127; });
}

}  // namespace

bool isValidEmail(const std::string& email)
{
    if (email.size() > 254 || hasControlOrSpace(email)) return false;
    const std::size_t at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) return false;
    const std::string domain = email.substr(at + 1);
    const std::size_t dot = domain.find('.');
    return dot != std::string::npos && dot != 0 && domain.back() != '.' && domain.find("..") == std::string::npos;
}

bool isValidUserName(const std::string& userName)
{
    if (userName.empty() || userName.size() > 64) return false;
    if (userName.front() == ' ' || userName.back() == ' ') return false;
    return std::none_of(userName.begin(), userName.end(), [](unsigned char c) { return c < ' ' || c == 127; });
}

AccountStore::AccountStore(std::string file, PasswordHashing hashing)
    : file_(std::move(file)), hashing_(std::move(hashing)), decoy_(decoyHash(hashing_.iterations))
{
}

lx::JsonValue AccountStore::load() const
{
    lx::JsonValue document;
    if (fs::exists(file_)) {
        lx::Result result;
        if (!document.fromFile(file_, result) || !document.isObject())
            throw std::runtime_error("account store unreadable: " + file_);
    }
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

void AccountStore::save(const lx::JsonValue& document) const
{
    const fs::path target(file_);
    const fs::path temporary = target.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
        ::chmod(temporary.c_str(), 0600);
        out << document.toString(true) << '\n';
        if (!out.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, target);
}

int AccountStore::registerUser(const std::string& email, const std::string& userName, const std::string& password)
{
    int code = webgate::Status::kOk;
    if (!isValidEmail(email)) code |= webgate::Status::kInvalidEmail;
    if (!isValidUserName(userName) || password.empty()) code |= webgate::Status::kInvalidCredentials;
    // Hashed before the lock, and whether the name is free or not.
    const PasswordHash hash = code == webgate::Status::kOk ? hashPassword(password, hashing_.iterations) : PasswordHash();

    std::lock_guard<std::mutex> lock(mutex_);
    prepareFolder();
    // Another process's host may share the file: its change lands before this one reads.
    const FileLock changing(file_ + ".lock");
    lx::JsonValue document = load();
    lx::JsonValue& accounts = document["accounts"];
    const std::string name = lower(userName), address = lower(email);
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        if (lower(accounts[i]["user"].str()) == name) code |= webgate::Status::kUserNameTaken;
        if (lower(accounts[i]["email"].str()) == address) code |= webgate::Status::kEmailTaken;
    }
    if (code != webgate::Status::kOk) return code;

    lx::JsonValue account = lx::JsonValue::object();
    account["user"] = userName;
    account["email"] = email;
    account["password"] = hash.toJson();
    accounts.push_back(account);
    save(document);
    return webgate::Status::kOk;
}

bool AccountStore::verify(const std::string& userName, const std::string& password) const
{
    bool known = false;
    PasswordHash stored;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const lx::JsonValue document = load();
        const lx::JsonValue& accounts = document["accounts"];
        for (std::size_t i = 0; i < accounts.size() && !known; ++i) {
            if (lower(accounts[i]["user"].str()) != lower(userName)) continue;
            known = true;
            stored = PasswordHash::fromJson(accounts[i]["password"]);
        }
    }
    // An unknown name costs the same hash work, so the time of the answer tells nothing.
    const bool matches = hashing_.verify(known ? stored : decoy_, password);
    return known && matches;
}

bool AccountStore::exists(const std::string& userName) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const lx::JsonValue document = load();
    const lx::JsonValue& accounts = document["accounts"];
    for (std::size_t i = 0; i < accounts.size(); ++i)
        if (lower(accounts[i]["user"].str()) == lower(userName)) return true;
    return false;
}

}  // namespace datahost
