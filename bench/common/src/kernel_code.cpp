/*
 * Tells from disassembly whether functions were compiled to vector code. countPackedCode turns an
 * objdump listing into counts, and both reportPackedCode overloads send disassembly through it and
 * print the outcome. The overload for kernels takes its binaries from a shared cache, which does
 * not exist until captureKernelBinaries has run; the one for an object file needs no cache.
 */
#include "bench/kernel_code.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>

#include "qb/cl/testing/kernel_cache.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

// Returned by reference so that captureKernelBinaries can fill it; null means capture was never
// started.
std::unique_ptr<qb::cl::testing::KernelCache>& cache()
{
    static std::unique_ptr<qb::cl::testing::KernelCache> kept;
    return kept;
}

// "vfmadd231ps", "vpaddd", "vmulpd"... but not moves, shuffles or lane inserts and extracts.
bool isPackedArithmetic(const std::string& mnemonic)
{
    // Scalar forms match too, vaddss through add[a-z0-9]* for one, so the caller must also check
    // the register width.
    static const std::regex arithmetic(
        "v(p?(add|sub|mul|div|min|max|and|andn|or|xor|sqrt|rsqrt|rcp|cmp|sll|srl|sra)[a-z0-9]*"
        "|f(n)?m(add|sub)[a-z0-9]*|round[a-z]*|cvt[a-z0-9]*|blendv[a-z]*|pblendvb)");
    return std::regex_match(mnemonic, arithmetic);
}

// "vpxor %ymm0,%ymm0,%ymm0": a register cleared, not arithmetic.
bool isZeroing(const std::string& mnemonic, const std::string& operands)
{
    if (mnemonic.find("xor") == std::string::npos && mnemonic.find("sub") == std::string::npos) return false;
    std::istringstream parts(operands);
    std::string first, next;
    std::getline(parts, first, ',');
    // Pieces are compared as text: in %ymm3,%ymm4,%ymm3 the second differs, so that vxorps counts
    // as arithmetic.
    while (std::getline(parts, next, ','))
        if (next != first) return false;
    return true;
}

}  // namespace

PackedCode countPackedCode(const std::string& listing)
{
    // "  4011a0:\tvfmadd231ps %ymm1,%ymm2,%ymm3" (objdump -d --no-show-raw-insn)
    static const std::regex line("^\\s*[0-9a-f]+:\\s+([a-z][a-z0-9]*)\\s*(.*)$");
    // An xmm-only instruction such as vmulps %xmm1,%xmm0,%xmm0 fails this search and adds to
    // instructions alone.
    static const std::regex wide("%[yz]mm[0-9]+");
    PackedCode code;
    std::istringstream lines(listing);
    std::string text;
    std::smatch match;
    while (std::getline(lines, text)) {
        // Symbol lines, which have a name between address and colon, and blank lines are skipped.
        if (!std::regex_match(text, match, line)) continue;
        ++code.instructions;
        const std::string mnemonic = match[1];
        const std::string operands = match[2];
        if (mnemonic.rfind("vgather", 0) == 0 || mnemonic.rfind("vpgather", 0) == 0) ++code.gathers;
        else if (isPackedArithmetic(mnemonic) && std::regex_search(operands, wide) && !isZeroing(mnemonic, operands))
            ++code.packedArithmetic;
    }
    return code;
}

void captureKernelBinaries()
{
    if (!cache()) cache() = std::make_unique<qb::cl::testing::KernelCache>();
}

std::vector<KernelBinary> kernelBinaries(const std::string& kernel)
{
    std::vector<KernelBinary> binaries;
    // Without capture the result is empty, just as for a kernel with no binary.
    if (!cache()) return binaries;
    for (const qb::cl::testing::KernelCache::Binary& binary : cache()->binaries(kernel))
        binaries.push_back({binary.variant, countPackedCode(qb::cl::testing::disassembly(binary.file))});
    return binaries;
}

namespace {

void printPackedCode(const std::string& kernel, const std::string& variant, const PackedCode& code)
{
    // Zero means that no line parsed as an instruction, as with an empty listing.
    if (code.instructions == 0) {
        std::printf("kernel code %s (%s): not found\n", kernel.c_str(), variant.c_str());
        return;
    }
    // One wide arithmetic instruction is enough for "packed"; gathers alone still print SCALAR.
    std::printf("kernel code %s (%s): %s, %d packed arithmetic on ymm/zmm, %d gathers, %d instructions\n",
                kernel.c_str(), variant.c_str(), code.packedArithmetic > 0 ? "packed" : "SCALAR",
                code.packedArithmetic, code.gathers, code.instructions);
}

}  // namespace

void reportPackedCode(const std::vector<std::string>& kernels)
{
    for (const std::string& kernel : kernels) {
        const std::vector<KernelBinary> binaries = kernelBinaries(kernel);
        for (const KernelBinary& binary : binaries) printPackedCode(kernel, binary.variant, binary.code);
        if (binaries.empty()) std::printf("kernel code %s: no binary built\n", kernel.c_str());
    }
}

void reportPackedCode(const std::string& object, const std::vector<std::string>& functions)
{
    const std::string name = fs::path(object).filename().string();
    for (const std::string& function : functions)
        printPackedCode(function, name, countPackedCode(qb::cl::testing::disassembly(object, function)));
}

}  // namespace bench
