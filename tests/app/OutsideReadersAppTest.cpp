// The application's two files, generated from the shipped sample catalogue, satisfy the outside readers
// (tests/OutsideReaders.h) as every other file we write does.
#include <filesystem>

#include <QTest>

#include "AppFixture.h"
#include "tests/OutsideReaders.h"

TEST_F(AppTest, OutsideReadersAcceptTheGeneratedFiles)
{
    std::filesystem::copy(std::filesystem::path(VERDANTO_SOURCE_DIR) / "data", FDir / "data",
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(FDir / "out");
    CreateForm();
    for (const char* Exercise : {"f1", "f2", "f3"})
        Add("Funkce (4)", Exercise);
    Add(QStringLiteral("Výrazy (3)"), "v2");
    FForm->Edit1->setText(QStringLiteral("12 (ř)"));
    FDialogs.FolderReplies.push_back(QString::fromStdString((FDir / "out").string()));
    QTest::mouseClick(FForm->Button1, Qt::LeftButton);
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_EQ(FDialogs.Messages[0].Icon, QMessageBox::NoIcon) << FDialogs.Messages[0].Text.toStdString();
    for (const char* Variant : {"A", "B"})
        outsidereaders::ExpectReadersAccept(FDir / "out" / (std::string("12 (ř)") + Variant + ".pdf"));
}
