#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace bsvc {

// Told by a cursor when its rows change; implemented by the GUI's list models, never owned
// by the cursor.
class CursorCallback {
public:
    virtual ~CursorCallback() = default;
    virtual void rowsAboutToChange(int first, int last) = 0;
    virtual void rowsChanged(int first, int last) = 0;
    virtual void beginReset() = 0;
    virtual void endReset() = 0;
};

// Where a registry hands computed rows to the GUI thread.
class CursorUpdateCallback {
public:
    virtual ~CursorUpdateCallback() = default;
    virtual void postUpdate(std::function<void()> task) = 0;
};

// List data read row by row and column by column on the GUI thread. Cell reads (getType to
// isNull) refer to the current position and throw std::out_of_range when it lies outside
// the rows: move first and read only when moveToPosition returned true (or hasCurrentRow).
class Cursor {
public:
    virtual void close() = 0;
    virtual int getColumnCount() = 0;
    virtual const char* getColumnName(int column) = 0;
    virtual int getCount() = 0;
    virtual int getType(int column) = 0;
    virtual bool getBool(int column) = 0;
    virtual std::int16_t getShort(int column) = 0;
    virtual std::int32_t getInt(int column) = 0;
    virtual std::int64_t getLong(int column) = 0;
    virtual float getFloat(int column) = 0;
    virtual double getDouble(int column) = 0;
    // The text stays valid until the next getString on this cursor; a Blob may hold zero bytes.
    virtual std::size_t getString(int column, const char*& text, std::size_t& length) = 0;
    virtual bool isNull(int column) = 0;
    virtual int getPosition() = 0;
    virtual bool moveToPosition(int row) = 0;
    virtual void setCallback(CursorCallback* callback) = 0;
    virtual ~Cursor() = default;

    // True when the current position names a row, so that cells can be read.
    bool hasCurrentRow()
    {
        int position = getPosition();
        return position >= 0 && position < getCount();
    }
};

}  // namespace bsvc
