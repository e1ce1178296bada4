#pragma once

#include <mutex>
#include <string>

#include "lx/json.h"

namespace datahost {

// The community accounts of a data host, in one JSON file (mode 0600) that holds each user
// name, e-mail address and password hash. User names and addresses compare without case.
class AccountStore {
public:
    explicit AccountStore(std::string file);

    // A webgate::Status code: 0, or the bits of what is wrong (name taken 4, address taken 8,
    // address invalid 16, name or password unusable 1).
    int registerUser(const std::string& email, const std::string& userName, const std::string& password);
    bool verify(const std::string& userName, const std::string& password) const;
    bool exists(const std::string& userName) const;

    const std::string& file() const { return file_; }

private:
    lx::JsonValue load() const;
    void save(const lx::JsonValue& document) const;

    std::string file_;
    mutable std::mutex mutex_;
};

bool isValidEmail(const std::string& email);
bool isValidUserName(const std::string& userName);

}  // namespace datahost
