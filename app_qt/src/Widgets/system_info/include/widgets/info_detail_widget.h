#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class InfoDetailWidget;
}

// One row of the info page's detail panel: an attribute's name, a line, and its value, which
// wraps onto further lines. Both texts are shown as given, never translated or read as
// markup. GUI thread only.
class InfoDetailWidget : public QWidget {
    Q_OBJECT

public:
    explicit InfoDetailWidget(QWidget* parent = nullptr);
    ~InfoDetailWidget() override;

    // A row with its key and value; owned by the parent.
    static InfoDetailWidget* create(const QString& key, const QString& value, QWidget* parent);

    void setKey(const QString& key);
    QString key() const;
    void setValue(const QString& value);
    QString value() const;
    // The shares of the row's width of the key and of the value column (2 and 1 at first).
    void setStretch(int keyStretch, int valueStretch);

private:
    std::unique_ptr<Ui::InfoDetailWidget> ui_;
};
