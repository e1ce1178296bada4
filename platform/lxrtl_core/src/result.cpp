/*
 * Records success or a failure message, except that a throwing result stays unchanged and throws
 * on failure.
 */
#include "lx/result.h"

#include <stdexcept>

namespace lx {

Result Result::s_throwingResult(true);

void Result::setOk()
{
    if (throwing_) return;
    ok_ = true;
    what_.clear();
}

void Result::fail(const std::string& message)
{
    if (throwing_) throw std::runtime_error(message);
    ok_ = false;
    what_ = message;
}

}  // namespace lx
