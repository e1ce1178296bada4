#pragma once

// The base of the CUDA support library: the library's exception, the result check every
// driver call goes through, the one failure helper, result names, and the names under which
// the data folder holds the compiled modules. Every driver call goes through the cudaw entry
// table; nothing here loads the driver.

#include <string>
#include <vector>

#include "cudaw/cudaw.h"
#include "qb/api_version.h"
#include "qb/exception.h"

namespace qb {
namespace cu {

// A driver call failed: "CUDA error: [<result name>]", then the call site.
class CUException : public qb::Exception {
public:
    CUException(const std::string& resultName, const std::string& file, int line);
    ~CUException() override;
};

// Returns for CUDA_SUCCESS; otherwise throws CUException with resultName(result).
void checkResult(CUresult result, const char* file, int line);

// Throws qb::Exception with the text and the call site: the failures of the library and of
// its users that no driver result names (QB_CU_FAIL passes the caller's file and line).
[[noreturn]] void fail(const std::string& text, const char* file, int line);

// For destructors, which never throw: a failed release call is logged as a warning
// ("<what> failed: [<name>] file: <file>, line: <line>") and otherwise ignored.
void logFailedRelease(CUresult result, const char* what, const char* file, int line) noexcept;

// The driver API's enumerator name of the 48 codes the library names; "CUDA_ERROR_UNKNOWN"
// for every other value.
const char* resultName(int result);

// The capability part of a module file name: major and minor digits, at most "53" (the
// modules built for 5.3 serve every later device).
std::string capabilityText(const ApiVersion& capability);

// The file a module name is read from on a device of the capability: the read path in
// front when the name does not contain it anywhere, the name's last "." part replaced by
// "_v75_m64_cc<capability>.ptx" ("a/b.ptx" -> "a/b_v75_m64_cc53.ptx"); a "." of a folder
// name does not count.
std::string ptxFilePath(const std::string& name, const std::string& readPath, const ApiVersion& capability);

}  // namespace cu
}  // namespace qb

// Checks a driver result with the call site.
#define QB_CU_CHECK(result) ::qb::cu::checkResult((result), __FILE__, __LINE__)
// Fails with the text at the call site.
#define QB_CU_FAIL(text) ::qb::cu::fail((text), __FILE__, __LINE__)
// Logs a failed release with the call site (destructors).
#define QB_CU_RELEASE(call) ::qb::cu::logFailedRelease((call), #call, __FILE__, __LINE__)
