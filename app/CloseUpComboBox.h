// A combo box that reports when its drop-down list closes, however it was closed.
#pragma once

#include <QComboBox>

class TCloseUpComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TCloseUpComboBox(QWidget* AParent = nullptr);

    // Hides the drop-down list; emits CloseUp when the list was open.
    void hidePopup() override;

signals:
    // The drop-down list closed (a choice made or not).
    void CloseUp();
};
