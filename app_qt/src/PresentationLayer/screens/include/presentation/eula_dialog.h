#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class EULADialog;
}

namespace QtUI {

// The licence agreement or the privacy terms, with two answer buttons or, view-only, a single
// OK button. The result is QDialog::Accepted after the accept (or OK) button.
class EULADialog : public QDialog {
    Q_OBJECT

public:
    enum Mode { License = 0, Privacy = 1 };

    // The caller owns the dialog (it is also a child of parent).
    static EULADialog* createLicenseDialog(QWidget* parent, bool viewOnly, Qt::WindowFlags flags);
    static EULADialog* createPrivacyDialog(QWidget* parent, bool viewOnly, Qt::WindowFlags flags);

    EULADialog(QWidget* parent, bool viewOnly, Qt::WindowFlags flags, int mode);
    ~EULADialog() override;

public slots:
    void localize();

private:
    std::unique_ptr<Ui::EULADialog> ui_;
    bool viewOnly_;
    int mode_;
};

}  // namespace QtUI
