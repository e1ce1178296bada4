#pragma once

#include <string>

namespace webgate {

// The user name remembered between runs, in a small JSON file (mode 0600). Only the name.
class UserNameStore {
public:
    explicit UserNameStore(std::string file) : file_(std::move(file)) {}

    std::string load() const;  // empty when none
    void save(const std::string& userName) const;
    void clear() const;

private:
    std::string file_;
};

}  // namespace webgate
