#include "app/CloseUpComboBox.h"

#include <QAbstractItemView>

TCloseUpComboBox::TCloseUpComboBox(QWidget* AParent) : QComboBox(AParent) {}

void TCloseUpComboBox::hidePopup()
{
    // QComboBox also calls this when the combo itself hides; only a list that was open closes up.
    const bool WasOpen = view() != nullptr && view()->isVisible();
    QComboBox::hidePopup();
    if (WasOpen) emit CloseUp();
}
