#pragma once

#include <memory>

#include "cursors/cursor.h"

// The GUI's hold on a cursor that a service getter returned: the last owner closes it. A null
// cursor stays null.
inline std::shared_ptr<bsvc::Cursor> shareCursor(bsvc::Cursor* cursor)
{
    if (!cursor) return nullptr;
    return std::shared_ptr<bsvc::Cursor>(cursor, [](bsvc::Cursor* c) { c->close(); });
}
