#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class QPixmap;
namespace Ui {
class DescriptionWidget;
}

// The side panel describing one test: a title bar with the test's name and a Close button, a
// picture and the description text. Title and description are dictionary keys; they keep the
// language they were set in until set again. Texts show as plain text.
class DescriptionWidget : public QWidget {
    Q_OBJECT

public:
    explicit DescriptionWidget(QWidget* parent = nullptr);
    ~DescriptionWidget() override;

    void setTitle(const QString& title);
    // The translation with the arguments in place of %1, %2, ...
    void setDescription(const QString& description, const QStringList& arguments);
    // The picture file (a resource or a file path) drawn stretched over the picture label.
    void setPicture(const QString& path);
    void setPixmap(const QPixmap& pixmap);
    // The panel's picture of a test icon: "_full" before the ".png" that ends the file name; a
    // folder named "x.png" stays as it is.
    static QString fullPicturePath(const QString& iconPath);

    const QString& title() const { return title_; }
    const QString& description() const { return description_; }

signals:
    void closeClicked();

public slots:
    // Translates the close button again.
    void localize();

private:
    std::unique_ptr<Ui::DescriptionWidget> ui_;
    QString title_;
    QString description_;
    QStringList descriptionArguments_;
};
