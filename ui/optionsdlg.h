// SPDX-License-Identifier: MIT
#pragma once

#include "settings.h"

#include <QDialog>
#include <cstdint>

// The Options dialog (template 148): the alerts to raise and the seconds
// between two polls. It reads the stored values each time it opens, and OK
// stores both before the caller takes them; Cancel stores nothing. A stored
// interval that the list does not offer selects nothing, and OK keeps it
// unless another is picked. It tells
// nobody about a failed save itself: its owner decides how to say so.
class COptionsDlg : public QDialog {
    Q_OBJECT

public:
    enum { IDD = 148 };

    explicit COptionsDlg(QWidget* parent = nullptr);

    // Shows the dialog modally; QDialog::Accepted after OK.
    int DoModal();

    // Valid only after the dialog was accepted.
    int32_t alertMask = 0;
    int32_t intervalSecs = 0;
    ProfileStatus saveStatus = ProfileStatus::Ok;

    void setVisible(bool visible) override;
    void accept() override;

protected:
    virtual bool OnInitDialog();
    virtual void OnOK();

private:
    bool initialised = false;
    int32_t storedSecs = 0;
};
