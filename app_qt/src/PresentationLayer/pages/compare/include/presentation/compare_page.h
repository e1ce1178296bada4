#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class CompareWidget;
class CursorListModel;
class QHBoxLayout;
class QSpacerItem;
class QAbstractItemModel;
class SelectableWidget;
namespace bsvc {
class BenchmarkService;
}
namespace Ui {
class ComparePage;
}

namespace QtUI {

// The compare page: this device's best results on the left; for the selected one, the other
// devices' results for that test from the compare database, best first, as bar rows under a
// header row with this device's own score, added 25 at a time as the list is scrolled down
// and narrowed by the search field; a click on a device opens the duel panel of this device's
// results beside that device's on the same compute API. Every row comes from a service
// cursor held by one of the three models; every request returns at once. GUI thread only.
class ComparePage : public QWidget {
    Q_OBJECT

public:
    // Rows added to the compare list at a time.
    static constexpr int kPageRows = 25;
    // Scrolled past this share of the list, the next rows are added.
    static constexpr double kAppendAt = 0.9;

    explicit ComparePage(QWidget* parent = nullptr);
    ~ComparePage() override;

    // Not owned.
    void setService(bsvc::BenchmarkService* service);
    // The models, each a CursorListModel, not owned: the best results (its cursor comes from
    // the main window), the compare rows and the duel rows (their cursors from this page).
    // Each shows the model's rows at once; the compare model goes before the results, whose
    // first test asks for its rows.
    void setResultModel(QAbstractItemModel* model);
    void setCompareModel(CursorListModel* model);
    void setDuelModel(CursorListModel* model);

    // The header row with this device's own score.
    CompareWidget* yourDevice() const { return yourDevice_; }
    // The title of the test the compare list is for; empty before the first selection.
    const std::string& testTitle() const { return testTitle_; }

public slots:
    void localize();
    void onResultListUpdated();
    void onCompareListUpdated();
    void onDuelListUpdated();
    void onDeviceClicked();
    void onTestItemChanged(SelectableWidget* current, SelectableWidget* previous);
    void onSearchFilter(const QString& filter);
    void onDuelCloseClicked();
    void onScrolled(double value);
    void onCompareScrollWidgetResized(const QSize& size);

private:
    // Asks for the compare rows of the selected test; nothing while no test is selected.
    void requestCompareResults();
    void appendCompareItems();
    // The reference score of the header and of every compare row: the best score listed, or
    // this device's own when that is higher.
    double barScale() const;
    void showDuelPanel();
    void hideDuelPanel();

    std::unique_ptr<Ui::ComparePage> ui_;
    bsvc::BenchmarkService* service_ = nullptr;
    QAbstractItemModel* resultModel_ = nullptr;
    CursorListModel* compareModel_ = nullptr;
    CursorListModel* duelModel_ = nullptr;
    QString unit_;
    std::string testTitle_;
    std::string filter_;
    CompareWidget* yourDevice_ = nullptr;
    // the header's row and the gap at its end, as wide as the list's scroll bar while it shows
    QHBoxLayout* headerRow_ = nullptr;
    QSpacerItem* headerGap_ = nullptr;
};

}  // namespace QtUI
