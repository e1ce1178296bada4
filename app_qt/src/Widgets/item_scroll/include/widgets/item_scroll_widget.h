#pragma once

#include <QModelIndex>

#include "widgets/scroll_widget.h"

class DeviceWidget;
class GroupWidget;
class QAbstractItemModel;
class TestWidget;

// A ScrollWidget mirroring an item model, one item widget per row (column 0): a DeviceWidget
// where DeviceRowRole is true, else a GroupWidget where GroupRowRole is true, else a
// TestWidget (column 1 of its row: the off-screen variant). A reset of the model rebuilds
// every item widget; a data change refreshes the changed rows' widgets in place, found by
// position. Check clicks go to the model as setData with the check-state role (2 or 0); the
// model decides, and a refused test or group check is put back. Inserted and removed rows
// show after the next reset. A hidden list builds the rows of a reset when it is shown or
// its rows are asked for, so resets of a list nobody sees cost nothing. GUI thread only,
// direct connections.
class ItemScrollWidget : public ScrollWidget {
    Q_OBJECT

public:
    explicit ItemScrollWidget(QWidget* parent = nullptr);
    ~ItemScrollWidget() override;

    // Not owned; builds the rows (at once when visible). An earlier model stays connected.
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return model_; }

    // Fills a device row from its model row: the chosen, usable device only, read-only.
    virtual void updateItemWidget(DeviceWidget* widget, const QModelIndex& index);

    DeviceWidget* createDeviceWidget(const QModelIndex& index);
    GroupWidget* createGroupWidget(const QModelIndex& index);
    void updateGroupWidget(GroupWidget* widget, const QModelIndex& index);
    TestWidget* createTestWidget(const QModelIndex& index);
    void updateTestWidget(TestWidget* widget, const QModelIndex& index);

signals:
    void clicked(const QModelIndex& modelIndex);
    void descriptionClicked(const QModelIndex& modelIndex);
    void resultClicked(const QModelIndex& modelIndex);

public slots:
    void rowsInserted(const QModelIndex& parent, int first, int last);
    void rowsRemoved(const QModelIndex& parent, int first, int last);
    // Rebuilds every row (at once when visible); nothing without a model.
    virtual void modelReset();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onTestToggled(bool checked);
    void onGroupToggled(bool checked);
    void onDeviceToggled(bool checked);
    void onClicked();
    void onDescriptionClicked();

protected:
    void buildDeferredItems() override;

private:
    QAbstractItemModel* model_ = nullptr;
    bool rowsDeferred_ = false;  // a reset whose rows are not built yet
    int deferredRows_ = 0;       // the model's rows at that reset
};
