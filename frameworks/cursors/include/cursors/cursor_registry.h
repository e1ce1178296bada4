#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "cursors/list_cursor.h"

namespace bsvc {

// The open list cursors of one row type, recomputed together when their data changes. Holds
// weak references only. Used by one thread; the rows are installed on the GUI thread through
// the update callback.
template <typename T>
class CursorRegistry {
public:
    using CursorPtr = std::shared_ptr<ListCursor<T>>;

    void setUpdateCallback(CursorUpdateCallback* callback) { updateCallback_ = callback; }

    // While stopped the cursor is only recorded; the next refreshAll fills it.
    void add(const CursorPtr& cursor)
    {
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [](const std::weak_ptr<ListCursor<T>>& e) { return e.expired(); }),
                       entries_.end());
        entries_.push_back(cursor);
        if (!stopped_) fill(cursor);
    }

    void refreshAll()
    {
        stopped_ = false;
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (CursorPtr cursor = it->lock()) {
                fill(cursor);
                ++it;
            } else {
                it = entries_.erase(it);
            }
        }
    }

    void stop() { stopped_ = true; }
    bool isStopped() const { return stopped_; }

private:
    // Runs the query on the calling thread and posts the install; without an update
    // callback the rows are dropped.
    void fill(const CursorPtr& cursor)
    {
        auto rows = std::make_shared<typename ListCursor<T>::Rows>();
        if (const auto& query = cursor->query()) *rows = query();
        if (!updateCallback_) return;
        updateCallback_->postUpdate([cursor, rows]() { cursor->setRows(std::move(*rows)); });
    }

    std::vector<std::weak_ptr<ListCursor<T>>> entries_;
    CursorUpdateCallback* updateCallback_ = nullptr;
    bool stopped_ = true;
};

}  // namespace bsvc
