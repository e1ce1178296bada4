#pragma once

#include <QModelIndex>
#include <QWidget>

#include <memory>

#include "foundation/group_proxy_model.h"

class CursorListModel;
class QAbstractItemModel;
class SelectableWidget;
namespace bsvc {
class BenchmarkService;
}
namespace Ui {
class ResultsPage;
}

namespace QtUI {

// The stored results: the history of sessions (the best results of all sessions first, then
// each session, newest first) beside the results of the chosen session under their test
// groups; a result's description panel, or its detail page in place of the lists. After a
// run the rebuilt history selects the newest session. The models are the main window's;
// the page asks the service only for the cursors it puts on them. GUI thread only.
class ResultsPage : public QWidget {
    Q_OBJECT

public:
    explicit ResultsPage(QWidget* parent = nullptr);
    ~ResultsPage() override;

    // Not owned; also the detail page's.
    void setService(bsvc::BenchmarkService* service);
    // The session list (a CursorListModel over getSessions); the history follows its resets.
    void setSessionModel(QAbstractItemModel* model);
    // The results of the chosen session, shown grouped; the rows it holds show at once.
    void setResultModel(CursorListModel* model);
    // The details of the clicked result, shown by the detail page.
    void setDetailModel(CursorListModel* model);
    // The next rebuild of the history selects the newest session.
    void setResetPending() { resetPending_ = true; }

public slots:
    void localize();
    // A history row became current: its session's results go to the result model.
    void onResultListCurrentItemChanged(SelectableWidget* current, SelectableWidget* previous);
    // A result row of the grouped list: its details on the detail page.
    void onResultClicked(const QModelIndex& modelIndex);
    // Shows that result's description, or the history again when it is the one shown.
    void onDescriptionClicked(const QModelIndex& modelIndex);
    // Back to the history and the result list.
    void resetPanels();
    // Rebuilds the history from the session model.
    void updateSessions();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One of the history list, the description panel and the detail page.
    void showPanel(QWidget* panel);

    std::unique_ptr<Ui::ResultsPage> ui_;
    GroupProxyModel groupModel_;
    bsvc::BenchmarkService* service_ = nullptr;
    QAbstractItemModel* sessionModel_ = nullptr;
    CursorListModel* resultModel_ = nullptr;
    CursorListModel* detailModel_ = nullptr;
    QModelIndex descriptionIndex_;  // in groupModel_; invalid while no description shows
    bool resetPending_ = false;
};

}  // namespace QtUI
