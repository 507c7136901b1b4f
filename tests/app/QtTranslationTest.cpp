// Qt's own dialogs speak Czech, as the window does, whatever the system's language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "app/QtTranslation.h"

namespace {

// Removes the translators a test installed, so that the next test starts with Qt's English.
class QtTranslationTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Translators are looked up as children of the application, so this finds only those that
        // InstallQtCzech parented to qApp. Each one is removed before it is deleted, and with none
        // installed the loop does nothing.
        for (QTranslator* Translator : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(Translator);
            delete Translator;
        }
    }
};

QStringList ButtonTexts(const QWidget& ADialog)
{
    QStringList Texts;
    // Texts keep their mnemonic ampersands, which is why the Czech check below looks for "&Vybrat"
    // rather than "Vybrat".
    for (const QPushButton* Button : ADialog.findChildren<QPushButton*>())
        Texts << Button->text();
    return Texts;
}

QStringList LabelTexts(const QWidget& ADialog)
{
    QStringList Texts;
    for (const QLabel* Label : ADialog.findChildren<QLabel*>())
        Texts << Label->text();
    return Texts;
}

// The folder chooser as the window opens it, and a message box's standard buttons.
struct TQtTexts {
    QStringList ChooserButtons, ChooserLabels, BoxButtons;
};

// Both dialogs are built anew on each call, so their texts come from whatever translators are
// installed at that moment.
TQtTexts QtTexts()
{
    QFileDialog Chooser(nullptr, QStringLiteral("Vyberte složku"));
    Chooser.setFileMode(QFileDialog::Directory);
    Chooser.setOption(QFileDialog::ShowDirsOnly);
    QMessageBox Box(QMessageBox::Question, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
    return {ButtonTexts(Chooser), LabelTexts(Chooser), ButtonTexts(Box)};
}

} // namespace

TEST_F(QtTranslationTest, QtsDialogsSpeakCzechOnceInstalled)
{
    // Taking the English baseline first shows that no translator is left over from another test
    // before Czech is installed.
    const TQtTexts English = QtTexts();
    EXPECT_TRUE(English.ChooserLabels.contains(QStringLiteral("Look in:")));
    ASSERT_TRUE(InstallQtCzech(*qApp));
    const TQtTexts Czech = QtTexts();
    EXPECT_TRUE(Czech.ChooserLabels.contains(QStringLiteral("Hledat v:")))
        << Czech.ChooserLabels.join('|').toStdString();
    EXPECT_TRUE(Czech.ChooserButtons.contains(QStringLiteral("&Vybrat")))
        << Czech.ChooserButtons.join('|').toStdString();
    EXPECT_TRUE(Czech.ChooserButtons.contains(QStringLiteral("Zrušit")));
    EXPECT_TRUE(Czech.BoxButtons.contains(QStringLiteral("Zrušit")))
        << Czech.BoxButtons.join('|').toStdString();
}

TEST_F(QtTranslationTest, AMissingTranslationLeavesQtsEnglish)
{
    // A directory that holds no translation makes the install return false and leave no translator
    // behind, so Qt's texts stay English.
    EXPECT_FALSE(InstallQtCzech(*qApp, QStringLiteral("/nonexistent-translations")));
    EXPECT_TRUE(qApp->findChildren<QTranslator*>().isEmpty());
    EXPECT_TRUE(QtTexts().ChooserLabels.contains(QStringLiteral("Look in:")));
}
