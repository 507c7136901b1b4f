// The chapter and exercise choosers: editable combo boxes whose list drops down while the user types,
// that complete typed text from their entries and report when their list closes.
#pragma once

#include <QComboBox>

class QKeyEvent;

class TChooserComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TChooserComboBox(QWidget* AParent = nullptr);

    // Hides the drop-down list; when the list was open, CloseUp follows once the event is handled.
    void hidePopup() override;

signals:
    // The drop-down list closed (a choice made or not).
    void CloseUp();

protected:
    // Typing into the text opens the list.
    void keyPressEvent(QKeyEvent* AEvent) override;
    // While the list is open, typing still edits the text.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    // After a key that edited the text: complete it, open the list, let the list follow.
    void AfterTyping(const QKeyEvent* AEvent);
    // Typed text at the end of the line becomes the first entry it begins (letter case ignored);
    // the part not typed stays selected, so typing on replaces it.
    void CompleteText();
    // The list's current row follows the entry that the text begins.
    void FollowText();
};
