#pragma once

#include <string>

#include "lx/export.h"

namespace lx {

// Outcome of an operation that can fail. The shared instance s_throwingResult asks the
// operation to throw instead of reporting.
class LX_API Result {
public:
    Result() = default;

    bool ok() const { return ok_; }
    const char* what() const { return what_.c_str(); }
    bool throwing() const { return throwing_; }

    void setOk();
    // Records a failure, or throws std::runtime_error(message) when this is a throwing result.
    void fail(const std::string& message);

    static Result s_throwingResult;

private:
    explicit Result(bool throwing) : throwing_(throwing) {}

    bool ok_ = true;
    bool throwing_ = false;
    std::string what_;
};

}  // namespace lx
