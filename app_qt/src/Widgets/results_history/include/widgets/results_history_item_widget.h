#pragma once

#include <QModelIndex>
#include <QString>

#include <memory>

#include "widgets/selectable_widget.h"

namespace Ui {
class ResultsHistoryItemWidget;
}

// One row of the results page's session history: a white 44-pixel bar with a first line and
// an optional second one (plain text both), pale green while it is the selected row. The
// colours are the form's properties "selectColor" and "unselectColor". GUI thread only.
class ResultsHistoryItemWidget : public SelectableWidget {
    Q_OBJECT

public:
    // Without a second line the first sits in the middle of the bar.
    ResultsHistoryItemWidget(const QString& major, const QString& minor, QWidget* parent = nullptr);
    ~ResultsHistoryItemWidget() override;

    void setBold(bool bold);
    QString majorText() const;
    QString minorText() const;
    void setArrowVisible(bool visible);
    // On at construction: the row's background follows its selection.
    void setHighlighting(bool highlighting);

    // The session row the row shows; set and read by the results page.
    QModelIndex index;

public slots:
    void onSelected();
    void onDeselected();

private:
    void setBackground(const char* colourProperty);

    std::unique_ptr<Ui::ResultsHistoryItemWidget> ui_;
};
