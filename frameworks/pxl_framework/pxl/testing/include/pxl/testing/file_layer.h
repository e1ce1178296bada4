#pragma once

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pxl/pxl_io.h"
#include "pxl/pxl_os.h"

namespace pxltest {

// A platform object that keeps every log line; installed as PXL::g_os for its lifetime.
class RecordingOS : public PXL::OS {
public:
    RecordingOS() : previous_(PXL::g_os) { PXL::g_os = this; }
    ~RecordingOS() override { PXL::g_os = previous_; }

    void SleepMs(int) override {}
    double GetTimeMs() override { return 0; }
    const char* GetApplicationName() override { return "test"; }
    void Reserved9() override {}
    void Log(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char line[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        lines.emplace_back(line);
    }
    bool logged(const std::string& line) const
    {
        for (const std::string& l : lines)
            if (l == line) return true;
        return false;
    }

    std::vector<std::string> lines;

private:
    PXL::OS* previous_;
};

// A fresh folder under the temporary folder, removed with its content at the end.
class TempFolder {
public:
    TempFolder()
    {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("pxl_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path() const { return path_.string(); }
    // Writes a file below the folder, creating its folders.
    void write(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }

private:
    std::filesystem::path path_;
};

// Empties the file layer's process-wide paths before and after a test.
class CleanPaths {
public:
    CleanPaths() { PXL::File::ClearPaths(); }
    ~CleanPaths() { PXL::File::ClearPaths(); }
};

}  // namespace pxltest
