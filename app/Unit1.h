// The main window: the choosers and variant lists with which a teacher composes a test, the commands
// that write its two PDF files, and the hidden report page template those files are printed from.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "app/ChapterTable.h"
#include "app/Dialogs.h"
#include "ui_Unit1.h"

class TPReport;
class TPRPage;
class TPRLayoutPanel;
class TPRText;
class TPRImage;
class TPRJpegImage;

// The visible controls come from the form (Ui::TForm1, named as in the form); the report components
// from the stored page layout. The window owns all of them.
class TForm1 : public QMainWindow, public Ui::TForm1 {
    Q_OBJECT

public:
    // Number of exercises a test holds at most, and so of number/picture item pairs.
    static constexpr int MaxExercises = 30;

    // ADialogs answers the window's dialogs and shell call (null: the real ones); it must outlive the window.
    explicit TForm1(TDialogs* ADialogs = nullptr, QWidget* AParent = nullptr);
    ~TForm1() override;

    // The report component and the hidden page template, from the stored page layout.
    TPReport* PReport1 = nullptr;
    TPRPage* PRPage1 = nullptr;
    TPRLayoutPanel* PRLayoutPanel1 = nullptr;
    TPRText* PRTextTitle = nullptr;
    TPRImage* PRImageHead = nullptr;
    // PRText1..PRText30 and PRImage1..PRImage30 by their number (index 0 unused).
    std::array<TPRText*, MaxExercises + 1> PRTARR{};
    std::array<TPRJpegImage*, MaxExercises + 1> PRIARR{};

    // Reads the chapter structure file and fills the choosers (window creation).
    void FormCreate();
    // Fills the exercise chooser from chapter row N.
    void setCombo2(int32_t N);
    // The chapter drop-down closed: refill the exercise chooser.
    void ComboBox1CloseUp();
    // Adds the chosen exercise to both variants.
    void Button5Click();
    // Deletes the selected entry of each list.
    void Button4Click();
    // Empties both lists.
    void Button7Click();
    // Moves the selected entries up / down.
    void Arrow1Click();
    void Arrow2Click();
    // Exchanges the selected entries of the two lists (the three do the same).
    void Arrow3Click();
    void Arrow4Click();
    void Panel10Click();
    // A key or mouse button released over a list: select the same row in the other list.
    void ListBox1KeyUp();
    void ListBox1MouseUp();
    void ListBox2KeyUp();
    void ListBox2MouseUp();
    // Writes the two PDF files.
    void Button1Click();
    // Ends the program.
    void MenuItem2Click();
    // Opens the help document.
    void MenuItem5Click();

protected:
    // Clicks on Panel10 and key or mouse releases over the lists.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ReadPageTemplate();
    void WireEvents();
    void UpdateCountLabel();
    void Exchange();
    // Mouse events on Panel10: a left-button click outside its arrows exchanges.
    void Panel10Mouse(const QEvent* AEvent);
    void Mirror(QListWidget* AFrom, QListWidget* ATo);
    // Writes the file of variant AVariant from AList into AFileName.
    void GenerateVariant(QListWidget* AList, const QString& AVariant, const QString& AFileName);
    // One page's worth of exercises; returns with CURREX advanced.
    void FillPage(QListWidget* AList, const QString& AVariant, int APage, int& CURREX);
    void ResetPair(int K);
    void LoadPicture(TPRImage* AItem, const QString& AFileName);

    // The left button was pressed on Panel10 outside its arrows and not yet released.
    bool FPanel10Pressed = false;
    std::unique_ptr<TQtDialogs> FOwnDialogs;
    TDialogs* FDialogs = nullptr;
    // The file being read or written while generating, named when it fails.
    QString FFileAtWork;
};

// The main window, set once it is created.
extern TForm1* Form1;
// Scratch text of the list actions.
extern QString S;
// The chapter table and its row count.
extern std::vector<Tsobj> SARR;
extern int32_t SARRLAST;

// Unit start-up: empty table and scratch, the stored page layout's resources registered.
void Unit1Initialize();
// Unit shutdown: releases the table and the resources.
void Unit1Finalize();
