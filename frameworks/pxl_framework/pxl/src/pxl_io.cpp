/*
 * Finds, opens, reads, writes and lists files under a data path, a write path and a list of read
 * paths, all static and shared by every File. Constructing a File for writing opens it at once,
 * while for reading it just finds the full path, and Open must follow. AssetFile does both and
 * then calls LoadToMemory, after which Read, Gets, Seek, Tell and Eof work on the buffer instead
 * of the file handle.
 */
#include "pxl/pxl_io.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <new>

#include "pxl/pxl_os.h"
#include "pxl_format.h"

namespace PXL {

std::string File::s_dataPath;
std::string File::s_writePath;
std::vector<std::string> File::s_readPaths;

namespace {

// Stored paths are joined to names by plain concatenation, hence the slash. An empty path stays
// empty, since a lone slash would mean the root folder.
void withTrailingSlash(std::string& path)
{
    if (!path.empty() && path.back() != '/') path += '/';
}

const char* modeString(int openMode)
{
    switch (openMode) {
    case File::OPEN_WRITE: return "wb";
    case File::OPEN_APPEND: return "ab";
    default: return "rb";
    }
}

bool isWriteMode(int openMode) { return openMode == File::OPEN_WRITE || openMode == File::OPEN_APPEND; }

}  // namespace

// Checks the text component by component with either slash as separator: "a/../b" is refused,
// "a..b" is accepted, and so is an empty path.
bool IsContainedRelativePath(const std::string& path)
{
    // C file functions stop at a NUL, so they would see a different path from the one checked
    // here.
    if (path.find('\0') != std::string::npos) return false;
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = path.find_first_of("/\\", start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return false;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

void File::SetDataPath(const std::string& path)
{
    s_dataPath = path;
    withTrailingSlash(s_dataPath);
}

void File::SetWritePath(const std::string& path)
{
    s_writePath = path;
    withTrailingSlash(s_writePath);
}

// Read paths are relative to the data path, which GetReadPath puts in front of them. A refused
// path is logged and the list stays as it was.
bool File::AddReadPath(const std::string& path)
{
    if (!IsContainedRelativePath(path)) {
        if (g_os) g_os->Log("!!!error: read path refused (absolute or outside the data path): %s", path.c_str());
        return false;
    }
    s_readPaths.push_back(path);
    withTrailingSlash(s_readPaths.back());
    return true;
}

void File::ClearPaths()
{
    s_readPaths.clear();
    s_dataPath.clear();
    s_writePath.clear();
}

// A bad index is logged and treated as 0. Without read paths the data path alone is returned, and
// an empty entry is replaced by the first one.
std::string File::GetReadPath(int index)
{
    if (index < 0 || index >= GetReadPathCount()) {
        if (g_os) g_os->Log("Error: Not existing path (max: %d req:%d)", GetReadPathCount(), index);
        index = 0;
    }
    if (s_readPaths.empty()) return s_dataPath;
    const std::string& entry = s_readPaths[static_cast<size_t>(index)].empty() ? s_readPaths[0] : s_readPaths[static_cast<size_t>(index)];
    return s_dataPath + entry;
}

bool File::Exists(const std::string& name)
{
    File probe(name, OPEN_READ, PATH_READ_PATHS, false);
    // A missing file shows up as NOT_FOUND rather than as an exception, but the probe still throws
    // when the data path and the read path tried are both empty.
    return probe.GetLastError() == OK;
}

File::File(const std::string& name, int openMode, int pathMode, bool noThrow)
    : m_name(name), m_pathMode(pathMode), m_openMode(openMode)
{
    ResolvePath(noThrow);
}

File::~File() { Close(); }

void File::ResolvePath(bool noThrow)
{
    if (isWriteMode(m_openMode)) {
        m_fullPath = m_pathMode == PATH_WRITE ? s_writePath + m_name : m_name;
        Open(noThrow);
        return;
    }
    if (m_pathMode == PATH_READ_PATHS) {
        // the read path added last is searched first
        for (int i = GetReadPathCount() - 1; i >= 0 && !m_file; --i) {
            m_fullPath = GetReadPath(i);
            if (m_fullPath.empty()) {
                m_lastError = INVALID_WORKING_DIRECTORY;
                if (!noThrow) throw FileNotValidWorkingDirectoryException(m_fullPath);
            }
            m_fullPath += m_name;
            CreateDirectories();
            m_file = OpenFile(m_fullPath, "rb");
        }
    }
    // The data path itself is the last resort, and the first choice for path modes other than
    // PATH_READ_PATHS.
    if (!m_file) {
        m_fullPath = s_dataPath + m_name;
        CreateDirectories();
        m_file = OpenFile(m_fullPath, "rb");
    }
    // Opening was just a test of existence; m_fullPath keeps the hit for a later Open.
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    } else {
        m_lastError = NOT_FOUND;
    }
}

void File::Open(bool noThrow)
{
    m_lastError = OK;
    const char* mode = modeString(m_openMode);
    CreateDirectories();
    // An existing handle or buffer is kept, so a second Open does not leak the first handle.
    if (m_lastError == OK && !m_buffer && !m_file) {
        m_file = OpenFile(m_fullPath, mode);
        if (!m_file) {
            m_lastError = NOT_FOUND;
            if (!noThrow) throw FileNotExistsException(m_fullPath);
        }
    }
    if (m_lastError == OK) GetLength();
}

// Reserves one byte more than the length for a terminating zero. An unmeasured length (-1) fails
// here, which callers report as out of memory.
bool File::AllocateBuffer()
{
    if (m_length < 0) return false;
    m_buffer.reset(new (std::nothrow) char[static_cast<size_t>(m_length) + 1]);
    return m_buffer != nullptr;
}

// Moves the rest of the file into memory and closes the handle. If 100 bytes were measured but 80
// read, m_length becomes 80 and the zero goes to index 80.
void File::LoadToMemory()
{
    if (!m_file) return;
    m_lastError = OK;
    if (!AllocateBuffer()) {
        m_lastError = OUT_OF_MEMORY;
        throw FileNotEnoughtMemory();
    }
    // a file that shrank since it was measured keeps what could be read
    const size_t got = std::fread(m_buffer.get(), 1, static_cast<size_t>(m_length), m_file);
    m_length = static_cast<int>(got);
    m_buffer[got] = 0;
    m_cursor = m_buffer.get();
    m_inMemory = true;
    std::fclose(m_file);
    m_file = nullptr;
}

size_t File::Read(void* destination, size_t elementSize, size_t count)
{
    if (!m_inMemory) return m_file ? std::fread(destination, elementSize, count, m_file) : 0;
    const size_t position = static_cast<size_t>(m_cursor - m_buffer.get());
    const size_t length = static_cast<size_t>(m_length);
    if (elementSize == 0 || count == 0 || position >= length) return 0;
    const size_t remaining = length - position;
    // Dividing the remaining bytes avoids the overflow that elementSize * count could cause.
    if (count > remaining / elementSize) {
        std::memcpy(destination, m_cursor, remaining);
        m_cursor += remaining;
        return remaining;
    }
    const size_t bytes = elementSize * count;
    std::memcpy(destination, m_cursor, bytes);
    m_cursor += bytes;
    return count;
}

// Follows fgets for a file in memory: it stores up to size - 1 characters, keeps the newline and
// adds a zero. Size 4 on "abcdef" stores "abc".
char* File::Gets(char* buffer, int size)
{
    if (!m_inMemory) return m_file ? std::fgets(buffer, size, m_file) : nullptr;
    if (size <= 0) return nullptr;
    const char* end = m_buffer.get() + m_length;
    int stored = 0;
    bool atEnd = false;
    while (stored < size - 1) {
        // A 0xFF byte counts as the end of the text, and the cursor stays on it, so the next call
        // returns null.
        if (m_cursor >= end || static_cast<unsigned char>(*m_cursor) == 0xFF) {
            atEnd = true;
            break;
        }
        const char c = *m_cursor++;
        buffer[stored++] = c;
        if (c == '\n') break;
    }
    buffer[stored] = 0;
    return atEnd && stored == 0 ? nullptr : buffer;
}

// The File owns the returned buffer, and Close frees it. When not in memory, the handle must stand
// at the start, because fewer than m_length bytes read gives null.
const char* File::GetBuffer()
{
    if (m_inMemory) return m_buffer.get();
    if (!m_file) return nullptr;
    GetLength();
    if (!AllocateBuffer()) {
        m_lastError = OUT_OF_MEMORY;
        throw FileNotEnoughtMemory();
    }
    if (std::fread(m_buffer.get(), 1, static_cast<size_t>(m_length), m_file) < static_cast<size_t>(m_length))
        return nullptr;
    m_buffer[static_cast<size_t>(m_length)] = 0;
    return m_buffer.get();
}

// Returns the content plus one zero character that counts in the size: a 5-byte file gives a
// string of size 6.
std::string File::ReadAll()
{
    if (m_inMemory) {
        m_cursor = m_buffer.get();
        return std::string(m_buffer.get(), static_cast<size_t>(m_length) + 1);
    }
    std::string content(static_cast<size_t>(GetLength() < 0 ? 0 : m_length) + 1, '\0');
    if (m_file) {
        std::fseek(m_file, 0, SEEK_SET);
        const size_t got = std::fread(&content[0], 1, content.size() - 1, m_file);
        content.resize(got + 1);
        content[got] = 0;
    }
    return content;
}

// Measures once by seeking to the end, then restores the position. The result is cached, so later
// writes do not change it; -1 means not measured.
int File::GetLength()
{
    if (m_file && m_length == -1) {
        const long position = std::ftell(m_file);
        if (std::fseek(m_file, 0, SEEK_END) == 0) {
            const long end = std::ftell(m_file);
            // files of 2 GiB and more are not measured (the length is a 32-bit int)
            if (end >= 0 && end < INT_MAX) m_length = static_cast<int>(end);
        }
        std::fseek(m_file, position, SEEK_SET);
    }
    return m_length;
}

int File::Seek(long offset, int whence)
{
    if (!m_inMemory) return m_file ? std::fseek(m_file, offset, whence) : -1;
    const char* start = m_buffer.get();
    switch (whence) {
    case SEEK_SET: m_cursor = start; break;
    case SEEK_CUR: break;
    case SEEK_END: m_cursor = start + m_length; break;
    default: return -1;
    }
    const long target = (m_cursor - start) + offset;
    // Valid targets in memory run from 0 to m_length - 1: with 10 bytes, SEEK_END and -1 land on
    // 9.
    if (target >= m_length || target < 0) return -1;
    m_cursor = start + target;
    return 0;
}

int File::Tell()
{
    if (m_inMemory) return static_cast<int>(m_cursor - m_buffer.get());
    return m_file ? static_cast<int>(std::ftell(m_file)) : -1;
}

bool File::Eof()
{
    if (m_inMemory) return (m_cursor - m_buffer.get()) + 1 >= m_length;
    return m_file ? std::feof(m_file) != 0 : true;
}

size_t File::Write(const void* data, size_t size, size_t count)
{
    return m_file ? std::fwrite(data, size, count, m_file) : 0;
}

size_t File::WriteString(const std::string& text)
{
    if (text.empty()) return 0;
    // The text is written as a single element, so success returns 1, not the number of characters.
    return Write(text.data(), text.size(), 1);
}

int File::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    // The finished text goes through "%s" so that percent signs in it are not taken as format
    // directives.
    return m_file ? std::fprintf(m_file, "%s", text.c_str()) : -1;
}

// Keeps m_fullPath, which Delete needs afterwards. A repeated call does nothing, since the handle
// and buffer are already cleared.
void File::Close()
{
    m_buffer.reset();
    m_cursor = nullptr;
    m_inMemory = false;
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

int File::Delete()
{
    Close();
    return std::remove(m_fullPath.c_str());
}

// Takes the last three characters without looking for a dot; a shorter path is returned whole.
std::string File::GetExtension() const
{
    return m_fullPath.size() < 3 ? m_fullPath : m_fullPath.substr(m_fullPath.size() - 3);
}

void File::CreateDirectories()
{
    if (!isWriteMode(m_openMode)) return;
    const size_t last = m_fullPath.find_last_of("\\/");
    if (last == std::string::npos || last == 0) return;
    struct stat info;
    if (stat(m_fullPath.substr(0, last + 1).c_str(), &info) == 0) return;
    // Creates one level at a time, for "a/b/c.txt" first "a/" and then "a/b/". mkdir fails on
    // levels that exist, which is ignored; a real failure surfaces when the file is opened.
    for (size_t sep = m_fullPath.find_first_of("\\/"); sep != std::string::npos && sep <= last;
         sep = m_fullPath.find_first_of("\\/", sep + 1)) {
        if (mkdir(m_fullPath.substr(0, sep + 1).c_str(), 0755) == 0 && g_os) g_os->Log("Directory created.");
    }
}

// A missing file leaves NOT_FOUND in the last error without throwing. noThrow applies to Open
// alone; LoadToMemory can still throw.
AssetFile::AssetFile(const std::string& name, bool noThrow) : File(name, OPEN_READ, PATH_READ_PATHS, false)
{
    if (GetLastError() != OK) return;
    Open(noThrow);
    if (GetFilePointer()) LoadToMemory();
}

// An empty path or mode throws, whereas an embedded NUL or a failed fopen returns null, so callers
// must handle both.
FILE* OpenFile(const std::string& path, const std::string& mode)
{
    if (path.empty() || mode.empty()) throw FileNotExistsException(path);
    if (path.find('\0') != std::string::npos || mode.find('\0') != std::string::npos) return nullptr;
    return std::fopen(path.c_str(), mode.c_str());
}

bool ListDirectory(std::vector<std::string>& out, int flags, const char* folder, const char* pattern)
{
    // The parts are joined without a separator and split again at the last slash: "maps/" and
    // "*.lod" give folder "maps/" and pattern "*.lod".
    const std::string fullPattern = std::string(folder ? folder : "") + (pattern ? pattern : "");
    const size_t slash = fullPattern.find_last_of("\\/");
    const std::string dir = slash == std::string::npos ? "." : fullPattern.substr(0, slash + 1);
    const std::string namePattern = slash == std::string::npos ? fullPattern : fullPattern.substr(slash + 1);
    std::error_code ec;
    // A missing folder is not an error: the result is true and out is left as it was.
    if (namePattern.empty() || !std::filesystem::is_directory(dir, ec)) return true;
    // directory_iterator leaves out these two entries, so they are added by hand and then filtered
    // like the rest; "*" matches them.
    std::vector<std::string> names = {".", ".."};
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    for (const std::string& name : names) {
        if (fnmatch(namePattern.c_str(), name.c_str(), 0) != 0) continue;
        const bool isFolder = std::filesystem::is_directory(std::filesystem::path(dir) / name, ec);
        if ((isFolder && (flags & LIST_FOLDERS)) || (!isFolder && (flags & LIST_FILES))) out.push_back(name);
    }
    return true;
}

}  // namespace PXL
