/*
 * Tests how a registry fills its list cursors. It starts stopped and merely records them;
 * refreshAll starts it, runs the queries of the live cursors and posts the install of the new rows
 * through the update callback. QueuedUpdates holds these posts until a test runs them, which lets
 * the tests look at the state between computing rows and installing them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cursor_recorders.h"
#include "cursors/cursor_registry.h"
#include "cursors/language.h"

using namespace bsvc;
using namespace cursor_test;

namespace {

using LanguageCursor = ListCursor<Language>;

// A cursor whose query returns the current contents of a shared list and counts its runs.
struct Source {
    std::vector<std::string> names;
    int runs = 0;

    std::shared_ptr<LanguageCursor> cursor()
    {
        auto c = std::make_shared<LanguageCursor>();
        // The query keeps a plain pointer to this Source, so the Source must stay in place and
        // outlive each run.
        c->setQuery([this] {
            ++runs;
            std::vector<Language> rows;
            for (const auto& n : names) rows.push_back({n});
            return rows;
        });
        return c;
    }
};

std::vector<std::string> titles(LanguageCursor& cursor)
{
    std::vector<std::string> out;
    // Stops at the first row the cursor refuses, which leaves the position just past the end.
    for (int i = 0; cursor.moveToPosition(i); ++i) {
        const char* text;
        std::size_t length;
        cursor.getString(0, text, length);
        out.emplace_back(text, length);
    }
    return out;
}

TEST(CursorRegistry, StartsStoppedSoAddOnlyRecords)
{
    Source source{{"de", "en"}};
    QueuedUpdates gui;
    CursorRegistry<Language> registry;
    registry.setUpdateCallback(&gui);
    EXPECT_TRUE(registry.isStopped());
    auto cursor = source.cursor();
    registry.add(cursor);
    EXPECT_EQ(source.runs, 0);
    EXPECT_TRUE(gui.tasks.empty());

    registry.refreshAll();
    EXPECT_FALSE(registry.isStopped());
    EXPECT_EQ(source.runs, 1);
    EXPECT_EQ(cursor->getCount(), 0);  // installed only when the GUI runs the task
    gui.runAll();
    EXPECT_EQ(titles(*cursor), (std::vector<std::string>{"de", "en"}));
}

TEST(CursorRegistry, AddWhileRunningFillsAtOnce)
{
    Source source{{"ja"}};
    QueuedUpdates gui;
    CursorRegistry<Language> registry;
    registry.setUpdateCallback(&gui);
    // With no cursor recorded yet, this only starts the registry.
    registry.refreshAll();
    auto cursor = source.cursor();
    registry.add(cursor);
    // The one task comes from add, as the refresh before it had nothing to post.
    ASSERT_EQ(gui.tasks.size(), 1u);
    gui.runAll();
    EXPECT_EQ(titles(*cursor), (std::vector<std::string>{"ja"}));
}

TEST(CursorRegistry, RefreshRecomputesEveryLiveCursorInOrder)
{
    Source source{{"en"}};
    QueuedUpdates gui;
    CursorRegistry<Language> registry;
    registry.setUpdateCallback(&gui);
    registry.refreshAll();
    auto first = source.cursor();
    auto second = source.cursor();
    registry.add(first);
    registry.add(second);
    // Gives both cursors one row and empties the queue, so the tasks counted below belong to the
    // second refresh.
    gui.runAll();

    RecordingCallback model;
    // Set after the first install, so that reset is not among the recorded events.
    second->setCallback(&model);
    source.names = {"en", "ru"};
    registry.refreshAll();
    ASSERT_EQ(gui.tasks.size(), 2u);
    // The tasks are run singly to show that an install touches only its own cursor, in the order
    // of adding.
    gui.tasks[0]();
    EXPECT_EQ(first->getCount(), 2);
    EXPECT_EQ(second->getCount(), 1);  // its own post has not run yet
    gui.tasks[1]();
    EXPECT_EQ(titles(*second), (std::vector<std::string>{"en", "ru"}));
    // New rows arrive as one full reset, even though only one row was added.
    EXPECT_EQ(model.events, (std::vector<std::string>{"begin", "end"}));
}

TEST(CursorRegistry, StopMakesLaterAddsOnlyRecord)
{
    Source source{{"en"}};
    QueuedUpdates gui;
    CursorRegistry<Language> registry;
    registry.setUpdateCallback(&gui);
    registry.refreshAll();
    registry.stop();
    EXPECT_TRUE(registry.isStopped());
    auto cursor = source.cursor();
    registry.add(cursor);
    EXPECT_EQ(source.runs, 0);
    EXPECT_TRUE(gui.tasks.empty());
    // Refreshing after stop() also picks up the cursor that was only recorded meanwhile.
    registry.refreshAll();
    EXPECT_EQ(source.runs, 1);
}

TEST(CursorRegistry, ReleasedCursorsAreForgottenAtTheNextRefresh)
{
    Source source{{"en"}};
    QueuedUpdates gui;
    CursorRegistry<Language> registry;
    registry.setUpdateCallback(&gui);
    auto kept = source.cursor();
    registry.add(kept);
    {
        auto dropped = source.cursor();
        // The registry does not keep its cursors alive, so this one is gone when the block ends.
        registry.add(dropped);
    }
    registry.refreshAll();
    // Only the kept cursor was queried; the dropped one costs neither a run nor a post.
    EXPECT_EQ(source.runs, 1);
    EXPECT_EQ(gui.tasks.size(), 1u);
}

TEST(CursorRegistry, ClosedCursorStillReceivesItsPendingInstall)
{
    Source source{{"en", "de"}};
    QueuedUpdates gui;
    CursorRegistry<Language> registry;
    registry.setUpdateCallback(&gui);
    registry.refreshAll();

    std::weak_ptr<LanguageCursor> watch;
    {
        auto cursor = source.cursor();
        watch = cursor;
        // The cursor now holds itself, so close() below is what lets go of it, besides the local
        // shared_ptr.
        Cursor* handed = cursor->retainSelf();
        registry.add(cursor);
        handed->close();  // the GUI lets go while the rows are on their way
    }
    ASSERT_FALSE(watch.expired());  // held by the install task
    // A reference of the test's own is needed, because runAll destroys the task and with it the
    // last other owner.
    auto alive = watch.lock();
    gui.runAll();
    EXPECT_EQ(alive->getCount(), 2);
    // With the task gone, neither the registry nor the cursor itself holds a reference, so this
    // one is the last.
    alive.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(CursorRegistry, WithoutUpdateCallbackRowsAreComputedAndDropped)
{
    Source source{{"en"}};
    CursorRegistry<Language> registry;
    // There is nowhere to post the install: the query still runs, but its rows never reach this
    // cursor.
    auto cursor = source.cursor();
    registry.add(cursor);
    registry.refreshAll();
    EXPECT_EQ(source.runs, 1);
    EXPECT_EQ(cursor->getCount(), 0);
}

}  // namespace
