#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lx/strings.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_math.h"

// Line-by-line reading of the scene's text lists: lines of at most 4095 characters, split
// into white-space separated words; a value a line does not give keeps the caller's.

namespace PXL {

constexpr int kListLineBytes = 4096;

// The words of one line, read in order.
class ListWords {
public:
    explicit ListWords(const char* line) : m_cursor(line) {}

    // False at the end of the line (word unchanged).
    bool Word(std::string& word)
    {
        while (*m_cursor == ' ' || *m_cursor == '\t' || *m_cursor == '\r' || *m_cursor == '\n') ++m_cursor;
        if (!*m_cursor) return false;
        const char* start = m_cursor;
        while (*m_cursor && *m_cursor != ' ' && *m_cursor != '\t' && *m_cursor != '\r' && *m_cursor != '\n') ++m_cursor;
        word.assign(start, static_cast<std::size_t>(m_cursor - start));
        return true;
    }
    std::string Word()
    {
        std::string word;
        Word(word);
        return word;
    }
    bool Float(float& value)
    {
        std::string word;
        if (!Word(word)) return false;
        value = static_cast<float>(lx::atof(lx::substring(word)));
        return true;
    }
    bool Int(int& value)
    {
        std::string word;
        if (!Word(word)) return false;
        value = std::atoi(word.c_str());
        return true;
    }
    bool U32(std::uint32_t& value)
    {
        std::string word;
        if (!Word(word)) return false;
        value = static_cast<std::uint32_t>(std::strtoul(word.c_str(), nullptr, 10));
        return true;
    }
    // count floats in order; false when the line ended first (the rest unchanged).
    bool Floats(float* values, int count)
    {
        for (int i = 0; i < count; ++i)
            if (!Float(values[i])) return false;
        return true;
    }
    bool Vector(Vector3D& v) { return Floats(v.data(), 3); }
    bool Matrix(Matrix4x4& m) { return Floats(m.m, 16); }

private:
    const char* m_cursor;
};

// The lines of an open list file.
class ListLines {
public:
    explicit ListLines(File& file) : m_file(file) {}
    // The next line, or null at the end.
    const char* Next() { return m_file.Gets(m_line, sizeof m_line); }

private:
    File& m_file;
    char m_line[kListLineBytes];
};

}  // namespace PXL
