#pragma once

#include <stdexcept>
#include <string>

namespace bsvc {

// An error of the service's work that the user is shown and the service survives. The key
// names the dialog texts (key + "Title", key + "Body"); what() is the message.
class BenchmarkException : public std::runtime_error {
public:
    BenchmarkException(const std::string& key, const std::string& message);
    ~BenchmarkException() override;

    const char* key() const noexcept { return key_.c_str(); }
    // A heap copy of the same class; the caller owns it.
    virtual BenchmarkException* clone() const;
    virtual bool isFatal() const;

private:
    std::string key_;
};

// An error after which the service stops and the GUI closes.
class FatalBenchmarkException : public BenchmarkException {
public:
    using BenchmarkException::BenchmarkException;
    ~FatalBenchmarkException() override;

    BenchmarkException* clone() const override;
    bool isFatal() const override;
};

}  // namespace bsvc
