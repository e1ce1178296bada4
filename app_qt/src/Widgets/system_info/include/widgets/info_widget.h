#pragma once

#include <QIcon>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QWidget>

#include <memory>

#include "foundation/cursor_list_model.h"
#include "widgets/press_tracker.h"

class QLabel;
namespace Ui {
class InfoWidget;
}

// One row of the system-information list: an icon and a title, then one or two text lines,
// the item's attributes inline (each a name and a supported or not-supported mark, four to a
// line, the newest line on top) and an open arrow. Only a row that shows its arrow reacts to
// a left click on its text side, with clicked(). Texts are dictionary keys, the service's own
// title lines or plain texts, shown in the current language (info_texts). GUI thread only.
class InfoWidget : public QWidget {
    Q_OBJECT

public:
    InfoWidget(const QString& title, const QIcon& icon, const QString& major, const QString& minor,
               QWidget* parent = nullptr);
    ~InfoWidget() override;

    void setModelIndex(const QModelIndex& index) { index_ = index; }
    const QModelIndex& modelIndex() const { return index_; }
    void setArrowVisible(bool visible);
    bool isArrowVisible() const;
    // The attributes to show inline (a cursor of SystemInfoAttribute rows); each arrival of
    // its rows lays them out again.
    void setCursor(std::shared_ptr<bsvc::Cursor> cursor);
    void setMajor(const QString& major);
    void setMinor(const QString& minor);
    const QString& major() const { return major_; }
    const QString& minor() const { return minor_; }
    // The names shown inline, in the order of the attributes.
    const QList<QString>& attributeNames() const { return keys_; }

signals:
    void clicked();

public slots:
    void localize();
    // Emits clicked() while the arrow shows.
    void click();
    // Lays the attributes out anew from the attribute model.
    void updateGadgets();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // In row coordinates: the text side right of the icon panel and the line.
    QRect clickableArea() const;
    // The info panel within the clickable area, else null.
    QWidget* targetAt(const QPoint& pos) const;
    void removeGadgets();

    std::unique_ptr<Ui::InfoWidget> ui_;
    CursorListModel attributesModel_;
    PressTracker pressTracker_;
    QString title_;
    QString major_;
    QString minor_;
    QList<QLabel*> keyLabels_;
    QList<QString> keys_;
    QModelIndex index_;
};
