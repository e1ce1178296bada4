#pragma once

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "qb/testing/temp_folder.h"

namespace qb_cu_testing {

// Copies the PTX files (paths under the data folder `from`) into `to`, where one module
// lacks a kernel: in the file `module` the entry `kernel` is renamed away, or, with no
// kernel, that file is left out. Test failures when a file or the entry is not found.
inline void copyModulesWithout(const std::string& from, const qb::testing::TempFolder& to,
                               const std::vector<std::string>& files, const std::string& module, const char* kernel)
{
    for (const std::string& file : files) {
        std::string text = qb::testing::readFile(from + file);
        ASSERT_FALSE(text.empty()) << file;
        if (file == module) {
            if (!kernel) continue;
            const std::regex entry(std::string("\\.entry ") + kernel + "\\(");
            ASSERT_TRUE(std::regex_search(text, entry)) << kernel;
            text = std::regex_replace(text, entry, std::string(".entry ") + kernel + "_gone(");
        }
        qb::testing::writeFile(to.file(file), text);
    }
}

}  // namespace qb_cu_testing
