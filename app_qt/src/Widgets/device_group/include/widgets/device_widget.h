#pragma once

#include <QByteArray>
#include <QModelIndex>
#include <QWidget>

#include <memory>

#include "widgets/press_tracker.h"

namespace Ui {
class DeviceWidget;
}

// The list row of one device configuration or API: its type picture and name, and a radio
// button that the user can only check (a choice changes when another row is chosen; the list
// clears the former one with setChecked). An unavailable row shows its comment instead of the
// radio button. The device pixel ratio is read once, at construction. GUI thread only.
class DeviceWidget : public QWidget {
    Q_OBJECT

public:
    explicit DeviceWidget(QWidget* parent = nullptr);
    ~DeviceWidget() override;

    void setIndex(const QModelIndex& index) { index_ = index; }
    const QModelIndex& index() const { return index_; }

    // UTF-8.
    void setName(const QByteArray& name);
    // "ACC", "CPU", "dGPU", "iGPU", "mGPU" or "CPU-iGPU" (exact case); any other shows no picture.
    void setType(const QByteArray& type);
    // A dictionary key.
    void setComment(const QByteArray& comment);
    // Never emits toggled.
    void setChecked(bool checked);
    bool isChecked() const;
    // Unavailable: disabled, comment in place of the radio button.
    void setAvailable(bool available);

    // The picture file a type key names: "config_<stem>.png", "retina_" first above ratio 1;
    // only the prefix and ".png" for an unknown key.
    static QString typePicture(const QByteArray& type, qreal devicePixelRatio);

signals:
    // Only ever true: the user chose this row.
    void toggled(bool checked);

public slots:
    void onRadioButtonToggled(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect checkArea() const;

    std::unique_ptr<Ui::DeviceWidget> ui_;
    PressTracker pressTracker_;
    qreal pixelRatio_ = 1;
    QModelIndex index_;
};
