#pragma once

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace PXL {

class IOException : public std::exception {
public:
    explicit IOException(std::string message) : m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

class FileNotExistsException : public IOException {
public:
    explicit FileNotExistsException(const std::string& path) : IOException("The file does not exist=" + path) {}
};

class FileNotEnoughtMemory : public IOException {
public:
    FileNotEnoughtMemory() : IOException("PXL_IO_NO_ENOUGHT_MEMORY") {}
};

class FileNotValidWorkingDirectoryException : public IOException {
public:
    explicit FileNotValidWorkingDirectoryException(const std::string& path)
        : IOException("Invalid working directory:" + path)
    {
    }
};

// A file of the framework, found relative to the process-wide data path, read paths or
// write path. A read file is only tested for existence by the constructor and opens on
// Open; a write or append file is open after construction. In memory mode (after
// LoadToMemory) the reads work on a copy of the whole content. One thread at a time.
class File {
public:
    enum OpenMode { OPEN_READ = 0, OPEN_WRITE = 1, OPEN_APPEND = 2 };
    enum PathMode { PATH_DATA = 0, PATH_READ_PATHS = 1, PATH_WRITE = 2 };
    enum Error { OK = 0, NOT_FOUND = -1, OUT_OF_MEMORY = -2, INVALID_WORKING_DIRECTORY = -3 };

    // Throws IOException kinds unless noThrow (see the .cpp for which).
    File(const std::string& name, int openMode, int pathMode, bool noThrow);
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Path state, set by the loading thread before files are opened. Every non-empty path
    // is stored with a trailing "/".
    static void SetDataPath(const std::string& path);
    static void SetWritePath(const std::string& path);
    // Read paths come from data files and lie below the data path: a path that is
    // absolute, has a ".." part or holds a NUL is refused (logged, false).
    static bool AddReadPath(const std::string& path);
    static void ClearPaths();
    static const std::string& GetDataPath() { return s_dataPath; }
    static const std::string& GetWritePath() { return s_writePath; }
    static const char* GetDataPathC() { return s_dataPath.c_str(); }
    static const char* GetWritePathC() { return s_writePath.c_str(); }
    static int GetReadPathCount() { return static_cast<int>(s_readPaths.size()); }
    // Data path + read path `index` (entry 0 for a bad index or an empty entry).
    static std::string GetReadPath(int index);
    // Whether a read through the read paths would find `name`.
    static bool Exists(const std::string& name);

    void Open(bool noThrow);
    void LoadToMemory();

    // Memory mode: a short read copies the bytes that remain and returns their number
    // (not a count of whole elements).
    size_t Read(void* destination, size_t elementSize, size_t count);
    // Memory mode: a line up to size - 1 characters with its newline; a byte 0xFF ends
    // the content; null at the end.
    char* Gets(char* buffer, int size);
    const char* GetBuffer();
    // The content followed by one 0 character.
    std::string ReadAll();
    int GetLength();
    // Memory mode: -1 when the target is at or past the end or before the start.
    int Seek(long offset, int whence);
    int Tell();
    // Memory mode: true from the last byte on.
    bool Eof();
    size_t Write(const void* data, size_t size, size_t count);
    size_t WriteString(const std::string& text);
    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Close();
    int Delete();

    bool Opened() const { return m_inMemory || m_file != nullptr; }
    int GetLastError() const { return m_lastError; }
    const std::string& GetFilename() const { return m_name; }
    const std::string& GetFullPath() const { return m_fullPath; }
    std::string GetExtension() const;  // the last three characters of the full path
    FILE* GetFilePointer() const { return m_file; }

    // Creates the missing folders of the full path (write and append files only).
    void CreateDirectories();

private:
    void ResolvePath(bool noThrow);
    bool AllocateBuffer();

    static std::string s_dataPath;
    static std::string s_writePath;
    static std::vector<std::string> s_readPaths;

    std::string m_fullPath;
    std::string m_name;
    int m_pathMode;
    FILE* m_file = nullptr;
    int m_length = -1;
    int m_lastError = OK;
    std::unique_ptr<char[]> m_buffer;  // m_length + 1 bytes, 0-terminated
    const char* m_cursor = nullptr;
    bool m_inMemory = false;
    int m_openMode;
};

// A data file found through the read paths and held in memory. A missing file raises
// nothing: Opened() is false and GetLastError() is -1.
class AssetFile : public File {
public:
    explicit AssetFile(const std::string& name, bool noThrow = false);
};

// Whether a name from a data file stays below the folder it is joined to: not absolute
// (no leading "/" or "\\"), no ".." part, no NUL.
bool IsContainedRelativePath(const std::string& path);

// fopen of a UTF-8 path; throws FileNotExistsException for an empty path or mode. A path
// with a NUL opens nothing.
FILE* OpenFile(const std::string& path, const std::string& mode);

enum ListFlags { LIST_FILES = 1, LIST_FOLDERS = 2 };
// Appends the entries of the folder part of folder + pattern whose names match the
// pattern's last part (shell wildcards), "." and ".." included; true also when nothing
// matches.
bool ListDirectory(std::vector<std::string>& out, int flags, const char* folder, const char* pattern);

}  // namespace PXL
