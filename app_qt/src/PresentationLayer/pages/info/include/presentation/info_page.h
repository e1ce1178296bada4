#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

#include "foundation/cursor_list_model.h"

class QAbstractItemModel;
namespace bsvc {
class BenchmarkService;
}
namespace Ui {
class InfoPage;
}

namespace QtUI {

// The system-information page: one row per item of the service's system information; a row
// with details shows an arrow, and a click on it opens the detail panel beside the list with
// the item's attributes as name and value rows in words and units (a second click on the same
// row closes it).
// A row without details shows its attributes inline. The rows are rebuilt whenever the item
// model changes (every battery poll); the detail panel keeps its title and rows meanwhile.
// GUI thread only.
class InfoPage : public QWidget {
    Q_OBJECT

public:
    explicit InfoPage(QWidget* parent = nullptr);
    ~InfoPage() override;

    // Not owned; needed before a row is clicked or a row with inline attributes is built.
    void setService(bsvc::BenchmarkService* service);
    // The system-information item model (a CursorListModel), not owned; given once.
    void setModel(QAbstractItemModel* model);

    // The detail panel's rows.
    QAbstractItemModel* attributesModel() { return &attributesModel_; }

public slots:
    void localize();
    void onInfoClicked();
    void onDetailCloseButtonClicked();
    void updateSystemInfo();
    void updateAttributes();

private:
    std::unique_ptr<Ui::InfoPage> ui_;
    // The row that last loaded the detail panel; null once that row is deleted, so that no new
    // row is ever taken for it.
    QPointer<QObject> lastClicked_;
    bsvc::BenchmarkService* service_ = nullptr;
    QAbstractItemModel* model_ = nullptr;
    CursorListModel attributesModel_;
};

}  // namespace QtUI
