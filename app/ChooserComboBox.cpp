#include "app/ChooserComboBox.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// A key that adds a character to the text.
bool IsCharacter(const QKeyEvent* AEvent)
{
    const QString Text = AEvent->text();
    return !Text.isEmpty() && Text.at(0).isPrint();
}

// A key that edits the text rather than moving in the list.
bool IsTyping(const QKeyEvent* AEvent)
{
    return IsCharacter(AEvent) || AEvent->key() == Qt::Key_Backspace || AEvent->key() == Qt::Key_Delete;
}

} // namespace

TChooserComboBox::TChooserComboBox(QWidget* AParent) : QComboBox(AParent)
{
    view()->installEventFilter(this);
}

void TChooserComboBox::hidePopup()
{
    // QComboBox also calls this when the combo itself hides; only a list that was open closes up.
    const bool WasOpen = view()->isVisible();
    QComboBox::hidePopup();
    // QComboBox hides the list before it takes the chosen entry: report once the choice is made.
    if (WasOpen) QMetaObject::invokeMethod(this, &TChooserComboBox::CloseUp, Qt::QueuedConnection);
}

void TChooserComboBox::keyPressEvent(QKeyEvent* AEvent)
{
    QComboBox::keyPressEvent(AEvent);
    AfterTyping(AEvent);
}

bool TChooserComboBox::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == view() && AEvent->type() == QEvent::KeyPress && lineEdit() != nullptr &&
        IsTyping(static_cast<QKeyEvent*>(AEvent))) {
        QCoreApplication::sendEvent(lineEdit(), AEvent);
        AfterTyping(static_cast<QKeyEvent*>(AEvent));
        return true;
    }
    return QComboBox::eventFilter(AWatched, AEvent);
}

void TChooserComboBox::AfterTyping(const QKeyEvent* AEvent)
{
    QLineEdit* Edit = lineEdit();
    if (Edit == nullptr || !IsTyping(AEvent)) return;
    if (IsCharacter(AEvent)) CompleteText();
    if (count() > 0 && !view()->isVisible()) {
        // Opening the list takes the focus from the text; its selection is kept.
        const int Start = Edit->selectionStart();
        const int Length = static_cast<int>(Edit->selectedText().size());
        const int Cursor = Edit->cursorPosition();
        showPopup();
        if (Length > 0)
            Edit->setSelection(Start + Length, -Length);
        else
            Edit->setCursorPosition(Cursor);
    }
    FollowText();
}

void TChooserComboBox::CompleteText()
{
    QLineEdit* Edit = lineEdit();
    const QString Text = Edit->text();
    const int Typed = Edit->hasSelectedText() ? Edit->selectionStart() : Edit->cursorPosition();
    const int TypedEnd = Edit->hasSelectedText() ? Edit->selectionEnd() : Typed;
    if (Typed == 0 || TypedEnd != Text.size()) return;
    const QString Prefix = Text.left(Typed);
    const int Row = findText(Prefix, Qt::MatchStartsWith);
    if (Row < 0) return;
    const QString Entry = itemText(Row);
    Edit->setText(Entry);
    Edit->setSelection(static_cast<int>(Entry.size()), -static_cast<int>(Entry.size() - Prefix.size()));
}

void TChooserComboBox::FollowText()
{
    const int Row = findText(lineEdit()->text(), Qt::MatchStartsWith);
    if (Row >= 0) view()->setCurrentIndex(model()->index(Row, modelColumn()));
}
