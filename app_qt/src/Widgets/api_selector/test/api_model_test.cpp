/*
 * Checks ApiModel on its own, without a view, by building it from API texts and reading it back
 * through its indexes. The cases cover names and order, the empty list, texts that are refused,
 * and the rule that a write moves the single tick. The expected numbers are the API masks: 16 for
 * CL, 64 for CUDA, 8 for METAL and 512 while nothing has been written.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/item_roles.h"
#include "widgets/api_model.h"

TEST(ApiModel, NamesEachApiInTheOrderGiven)
{
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"CL", "OpenCL"}, {"CUDA", "Cuda"}, {"METAL", "Metal"},     {"GL", "OpenGL"},
        {"DX", "DirectX 11"}, {"VULKAN", "Vulkan"}, {"DX12", "DirectX 12"},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(c.first);
    ApiModel model(names);
    ASSERT_EQ(model.rowCount(), static_cast<int>(cases.size()));
    EXPECT_EQ(model.columnCount(), 1);
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        EXPECT_EQ(index.data().toString().toStdString(), cases[static_cast<std::size_t>(row)].second) << row;
        EXPECT_TRUE(index.data(DeviceRowRole).toBool());
        // 0 is Qt::Unchecked; the tick test below expects 2, Qt::Checked.
        EXPECT_EQ(index.data(Qt::CheckStateRole).toInt(), 0) << "nothing ticked before the first write";
        EXPECT_FALSE(index.data(Qt::ToolTipRole).isValid());
        EXPECT_EQ(model.flags(index), Qt::NoItemFlags);
        EXPECT_FALSE(model.parent(index).isValid());
    }
    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_FALSE(model.index(static_cast<int>(cases.size()), 0).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Horizontal).isValid());
    // no filter until a row is written
    EXPECT_EQ(model.selectedApi(), 512);
}

TEST(ApiModel, AnEmptyListHasNoRows)
{
    ApiModel model({});
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).isValid());
    // An empty model gives an invalid index, which setData refuses before it touches an item.
    EXPECT_FALSE(model.setData(model.index(0, 0), true, Qt::CheckStateRole));
    EXPECT_EQ(model.selectedApi(), 512);
}

TEST(ApiModel, RefusesTypesWithoutANameAndUnknownTexts)
{
    // These texts do convert to a type, but apiName has no name for it, so the exception is the
    // one from the ApiItem constructor. The valid "CL" in front shows that one bad entry refuses
    // the whole list.
    for (const char* type : {"ES", "RS", "NOT_DEFINED"}) {
        try {
            ApiModel model({"CL", type});
            ADD_FAILURE() << type << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "invalid api type ApiItem::ApiItem(api)") << type;
        }
    }
    // The conversion is exact: neither the lower-case text nor the displayed name is accepted. It
    // fails before an ApiItem exists, hence the other exception type and message.
    for (const char* text : {"cl", "OpenCL", ""}) {
        try {
            ApiModel model({text});
            ADD_FAILURE() << '"' << text << "\" was accepted";
        } catch (const std::invalid_argument&) {
            // std::invalid_argument is a logic_error and not a runtime_error, so getting here
            // would mean that the text was converted and only its type refused.
            ADD_FAILURE() << text << ": wrong exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Incorrect api type string") << text;
        }
    }
    // The masks of CL and CUDA together make 80, which is no single API and so has no name.
    EXPECT_THROW(ApiItem(16 | 64), std::invalid_argument);
}

TEST(ApiModel, TickIsExclusiveAndTheSelectedApiFollowsTheLastWrite)
{
    ApiModel model({"CL", "CUDA", "METAL"});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Reads every row, so each comparison checks the ticked row and also that the others are
    // clear.
    auto ticks = [&model] {
        std::vector<int> states;
        for (int row = 0; row < model.rowCount(); ++row)
            states.push_back(model.index(row, 0).data(Qt::CheckStateRole).toInt());
        return states;
    };

    EXPECT_TRUE(model.setData(model.index(0, 0), true, Qt::CheckStateRole));
    EXPECT_EQ(ticks(), (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(model.selectedApi(), 16);

    // the row widgets write 2, under any role
    EXPECT_TRUE(model.setData(model.index(1, 0), 2, Qt::EditRole));
    EXPECT_EQ(ticks(), (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(model.selectedApi(), 64);

    // false unticks all, yet selects
    EXPECT_TRUE(model.setData(model.index(2, 0), false, Qt::CheckStateRole));
    EXPECT_EQ(ticks(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(model.selectedApi(), 8);

    // One signal for each of the three writes, spanning rows 0 to 2 whichever row was written.
    ASSERT_EQ(changed.count(), 3);
    for (const auto& signal : changed) {
        EXPECT_EQ(signal.at(0).toModelIndex(), model.index(0, 0));
        EXPECT_EQ(signal.at(1).toModelIndex(), model.index(2, 0));
    }

    // an index of another model changes nothing
    ApiModel other({"CL", "CUDA", "METAL", "GL"});
    // Row 3 also lies past the three rows of this model. The refusal must leave the selection at 8
    // and send no signal.
    EXPECT_FALSE(model.setData(other.index(3, 0), true, Qt::CheckStateRole));
    EXPECT_EQ(model.selectedApi(), 8);
    EXPECT_EQ(changed.count(), 3);
}
