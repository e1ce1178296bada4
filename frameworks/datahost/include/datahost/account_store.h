#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "datahost/password_hash.h"
#include "lx/json.h"

namespace datahost {

// How an account store hashes: the iterations of new hashes, and the check of a password
// against a hash (tests watch it).
struct PasswordHashing {
    int iterations = kPasswordIterations;
    std::function<bool(const PasswordHash&, const std::string&)> verify = verifyPassword;
};

// What a sign-up came to: a webgate::Status code, 0 or the bits of what is wrong (name taken
// or like a taken one 4, address taken 8, address invalid 16, name or password unusable 1),
// and a sentence for the user about the first of them.
struct Registration {
    int code = 0;
    std::string message;
};

// The community accounts of a data host, in one JSON file (mode 0600) that holds each user
// name, e-mail address and password hash. User names compare in their prepared form
// (prepareUserName) and are stored in it; a name stored before names were prepared is found
// under its prepared form too, or, when preparation refuses it, under the name itself without
// ASCII case, as before; an account stored under exactly the name given comes first. A new
// name must not have the confusable skeleton of a stored one. Addresses compare without case.
// Passwords are hashed outside the store's lock, so logins and sign-ups hash in parallel;
// a login for an unknown name does the same hash work as one for a known name. Each sign-up
// reads, changes and replaces the file under a lock on "<file>.lock", so stores of several
// processes on one file lose no account; readers see one whole file or the next.
class AccountStore {
public:
    explicit AccountStore(std::string file, PasswordHashing hashing = PasswordHashing());

    Registration registerUser(const std::string& email, const std::string& userName, const std::string& password);
    bool verify(const std::string& userName, const std::string& password) const;
    bool exists(const std::string& userName) const;

    const std::string& file() const { return file_; }

private:
    void prepareFolder() const;  // the file's folder, mode 0700
    lx::JsonValue load() const;
    void save(const lx::JsonValue& document) const;

    std::string file_;
    PasswordHashing hashing_;
    PasswordHash decoy_;  // what an unknown name is verified against
    mutable std::mutex mutex_;
};

bool isValidEmail(const std::string& email);

}  // namespace datahost
