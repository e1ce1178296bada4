#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

class QAbstractItemModel;
namespace bsvc {
class BenchmarkService;
}
namespace Ui {
class ResultDetailPage;
}

// One stored result in detail, inside the results page: a header bar with a close button, the
// result's name, one line per text row of the details model (each score with its unit, the
// benchmark version, the renderer, the flags) and one chart per chart row, whose cursor it
// fetches from the service. Every reset or change of the model rebuilds the lines and charts.
// Below the header bar the lines and charts scroll, so that each chart keeps the height its
// axis titles and legend need (ChartWidget::minimumSizeHint) at any page size. The lines keep
// to the top and wrap at the page's width; the charts take the height that is left.
// Texts from the dictionary and the result show as text, never as markup. GUI thread only.
class ResultDetailPage : public QWidget {
    Q_OBJECT

public:
    explicit ResultDetailPage(QWidget* parent = nullptr);
    ~ResultDetailPage() override;

    // Not owned.
    void setService(bsvc::BenchmarkService* service) { service_ = service; }
    // The details model (a CursorListModel over BenchmarkService::getResultDetails); not owned.
    // Replaces an earlier model.
    void setModel(QAbstractItemModel* model);
    // The dictionary key of the result's name.
    void setTitle(const QString& key);
    // The result row whose charts are fetched.
    void setResultId(std::int64_t id) { resultId_ = id; }
    std::int64_t resultId() const { return resultId_; }

signals:
    void closeClicked();

public slots:
    void localize();
    // Rebuilds the text lines and the charts from the model.
    void update();

private:
    void clearDetails();
    // Ends the lines with a spacer that takes the height left over.
    void keepLinesAtTheTop();

    std::unique_ptr<Ui::ResultDetailPage> ui_;
    bsvc::BenchmarkService* service_ = nullptr;
    QAbstractItemModel* model_ = nullptr;
    std::int64_t resultId_ = 0;
};
