#include "bench/kernel_code.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

namespace bench {

namespace {

namespace fs = std::filesystem;

fs::path& cacheFolder()
{
    static fs::path folder;
    return folder;
}

void removeCacheFolder()
{
    std::error_code ignored;
    if (!cacheFolder().empty()) fs::remove_all(cacheFolder(), ignored);
}

// "vfmadd231ps", "vpaddd", "vmulpd"... but not moves, shuffles or lane inserts and extracts.
bool isPackedArithmetic(const std::string& mnemonic)
{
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
    while (std::getline(parts, next, ','))
        if (next != first) return false;
    return true;
}

std::string run(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t read;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, read);
        pclose(pipe);
    }
    return output;
}

}  // namespace

PackedCode countPackedCode(const std::string& listing)
{
    // "  4011a0:\tvfmadd231ps %ymm1,%ymm2,%ymm3" (objdump -d --no-show-raw-insn)
    static const std::regex line("^\\s*[0-9a-f]+:\\s+([a-z][a-z0-9]*)\\s*(.*)$");
    static const std::regex wide("%[yz]mm[0-9]+");
    PackedCode code;
    std::istringstream lines(listing);
    std::string text;
    std::smatch match;
    while (std::getline(lines, text)) {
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
    char pattern[] = "/tmp/calcuvia-bench-kernels-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("captureKernelBinaries");
        return;
    }
    cacheFolder() = pattern;
    setenv("POCL_CACHE_DIR", pattern, 1);
    setenv("POCL_KERNEL_CACHE", "1", 1);
    std::atexit(removeCacheFolder);
}

std::vector<KernelBinary> kernelBinaries(const std::string& kernel)
{
    std::vector<KernelBinary> binaries;
    if (cacheFolder().empty()) return binaries;
    // <cache>/<xx>/<program>/<kernel>/<work-group size and options>/<kernel>.so
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(cacheFolder(), error)) {
        const fs::path& path = entry.path();
        if (path.filename() != kernel + ".so" || path.parent_path().parent_path().filename() != kernel) continue;
        binaries.push_back({path.parent_path().filename().string(),
                            countPackedCode(run("objdump -d --no-show-raw-insn '" + path.string() + "'"))});
    }
    return binaries;
}

namespace {

void printPackedCode(const std::string& kernel, const std::string& variant, const PackedCode& code)
{
    if (code.instructions == 0) {
        std::printf("kernel code %s (%s): not found\n", kernel.c_str(), variant.c_str());
        return;
    }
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
        printPackedCode(function, name,
                        countPackedCode(run("objdump -d --no-show-raw-insn --disassemble='" + function + "' '" +
                                            object + "'")));
}

}  // namespace bench
