#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class QScrollBar;
class QSpacerItem;
class QVBoxLayout;
namespace Ui {
class ScrollWidget;
}

// A vertical list of item widgets in a borderless scroll area, kept at the top by a
// stretching spacer after the last item. GUI thread only.
class ScrollWidget : public QWidget {
    Q_OBJECT

public:
    explicit ScrollWidget(QWidget* parent = nullptr);
    // Deletes the items.
    ~ScrollWidget() override;

    // Appends the widget after the last item and owns it until clear or removeWidget.
    void addWidget(QWidget* widget);
    // Deletes every item; the next item goes to the top again.
    void clear();
    // Takes the item out of the list without deleting it (the caller owns it again); false
    // when it was no item.
    bool removeWidget(QWidget* widget);
    // removeWidget for every item.
    void removeAllWidgets();

    // count, widgetAt and contentHeight build the items a derived list put off first.
    int count() const;
    // The widget at that place of the list; null past the last item (the spacer).
    QWidget* widgetAt(int index) const;
    // The items' current heights added up, in pixels.
    int contentHeight() const;

    QScrollBar* verticalScrollBar() const;
    QScrollBar* horizontalScrollBar() const;

signals:
    // The vertical scroll position as a fraction of the range: 0 at the top, 1 at the bottom,
    // 0 while there is nothing to scroll.
    void scrolled(double fraction);
    void resized(const QSize& size);

protected:
    // The widget that holds the items, and its layout.
    QWidget* contentWidget() const;
    QVBoxLayout* contentLayout() const { return contentLayout_; }
    // Builds the items a derived list put off while it was hidden; called when the list is
    // shown and before its items are counted or looked up. Nothing here.
    virtual void buildDeferredItems() {}

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onSliderValueChanged(int value);

private:
    void buildDeferredItemsNow() const { const_cast<ScrollWidget*>(this)->buildDeferredItems(); }

    std::unique_ptr<Ui::ScrollWidget> ui_;
    QVBoxLayout* contentLayout_;
    QList<QWidget*> items_;
    int count_ = 0;
    QSpacerItem* spacer_;
};
