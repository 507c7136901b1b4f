/*
 * Main window of a generator that prints two variants of a written test as PDF files. FormCreate
 * reads the chapter structure file into the global SARR and fills ComboBox1 with the chapters;
 * closing that chooser fills ComboBox2 with the chapter's exercises. Button5 adds an exercise as a
 * pair of entries, the A entry in ListBox1 and the B entry in ListBox2, and the arrow buttons,
 * Exchange and Mirror act on the two lists by selected row. Button1Click asks for a folder and
 * renders each list with GenerateVariant, which fills page after page through FillPage using the
 * template items that ReadPageTemplate looked up.
 */
#include "app/Unit1.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

#include "platform/ComponentReader.h"
#include "report/PRJpegImage.h"
#include "report/PReport.h"

// Set only at the end of a constructor that succeeded, and cleared by the destructor only while it
// still points to that window.
TForm1* Form1 = nullptr;
// Scratch text shared by SwapEntries, Exchange and FillPage; its value matters only within one
// call.
QString S;
// Chapter rows in file order; ComboBox1's item data holds an index into this vector, because the
// chooser itself is sorted differently.
std::vector<Tsobj> SARR;
// Counts the rows appended by FormCreate; Unit1Initialize and Unit1Finalize reset it together with
// SARR.
int32_t SARRLAST = 0;

namespace {

// Relative to the working folder, as are the data paths used in FillPage.
const char* const StructureFileName = "./data/struktura.txt";
const QString StructureErrorCaption = QStringLiteral(" Chyba při čtení kapitol");
const char* const PageTemplateResource = ":/app/PageTemplate.json";
const char* const LogoResource = ":/app/logo.bmp";
const QString SelectDirectoryTitle = QStringLiteral("Zvolte cílový adresář pro PDF výstup");
const QString BusySuffix = QStringLiteral(" - probíhá generování PDF");
// Gap between stacked items and the height of a number item.
constexpr int ItemGap = 30;
constexpr int NumberHeight = 36;

// The stored layout's component of class T named AName; a layout without it is broken.
template <class T> T* TemplateItem(QObject* AOwner, const QString& AName)
{
    T* Found = nullptr;
    for (QObject* Child : AOwner->children()) {
        if (Child->objectName() == AName) {
            // A child with the wanted name but another class gives null here, so it also throws;
            // later children with the same name are never tried.
            Found = dynamic_cast<T*>(Child);
            break;
        }
    }
    if (Found == nullptr) throw EReadError("The page template lacks " + AName.toStdString());
    return Found;
}

// Names the structure file's lines that were left out for bytes that are not UTF-8: the first
// LeftOutLinesNamed of them, then how many more, so that the message box stays on the screen.
QString LeftOutLinesMessage(const std::vector<int>& ALines)
{
    // For example, 13 lines left out are named as "1, 2, …, 10" followed by " a 3 další řádky".
    constexpr size_t LeftOutLinesNamed = 10;
    QStringList Numbers;
    for (size_t I = 0; I < std::min(ALines.size(), LeftOutLinesNamed); ++I)
        Numbers.append(QString::number(ALines[I]));
    QString Named = Numbers.join(", ");
    // Rest is zero when 10 or fewer lines were left out, and then only the numbers are named.
    if (const size_t Rest = ALines.size() - static_cast<size_t>(Numbers.size()); Rest > 0) {
        // Czech takes one form for 1, another for 2 to 4 and a third for 5 and more (21 included).
        const QString Form = Rest == 1   ? QStringLiteral("další řádek")
                             : Rest <= 4 ? QStringLiteral("další řádky")
                                         : QStringLiteral("dalších řádků");
        // The count is written with the Czech locale's digit grouping.
        const QString Count =
            QLocale(QLocale::Czech, QLocale::Czechia).toString(static_cast<qulonglong>(Rest));
        Named += QStringLiteral(" a %1 %2").arg(Count, Form);
    }
    // The singular or plural sentence depends on the total number of lines left out, not on how
    // many are named.
    const QString Text =
        ALines.size() == 1
            ? QStringLiteral(
                  "Řádek %1 souboru se strukturou kapitol %2 obsahuje bajty, které nejsou platné v "
                  "kódování UTF-8, a byl vynechán.")
            : QStringLiteral(
                  "Řádky %1 souboru se strukturou kapitol %2 obsahují bajty, které nejsou platné v "
                  "kódování UTF-8, a byly vynechány.");
    return Text.arg(Named, QString::fromUtf8(StructureFileName)) +
           QStringLiteral(" Ostatní kapitoly byly načteny.");
}

// Why a file was written in place, as the message says it.
QString InPlaceWhy(TInPlaceReason AReason)
{
    // Each enumerator has its own text; the final return gives an empty reason for any other
    // value.
    switch (AReason) {
    case TInPlaceReason::NoNewFile:
        return QStringLiteral("do jeho složky nelze přidat nový soubor");
    case TInPlaceReason::Sticky:
        return QStringLiteral("bit sticky jeho složky nedovoluje nahradit soubor jiného uživatele");
    case TInPlaceReason::AppendOnly:
        return QStringLiteral("z jeho složky nelze soubory odebírat ani je přejmenovat");
    case TInPlaceReason::Owner:
        return QStringLiteral(
            "nový soubor by nemohl dostat přesně jeho vlastníka, skupinu a seznam řízení přístupu");
    case TInPlaceReason::Attributes:
        return QStringLiteral("jeho rozšířené atributy nelze přečíst, takže by je nový soubor neměl");
    case TInPlaceReason::NoFolder:
        return QStringLiteral("jeho složku nelze znovu najít");
    }
    return {};
}

// Why a file was written in place and left incomplete, as the message says it.
QString IncompleteText(const TPReport::TIncompleteFile& AFile)
{
    // Made tells a file that was newly written apart from an older file that was overwritten in
    // place.
    const QString Text =
        AFile.Made ? QStringLiteral("Soubor %1 byl zapisován přímo, protože %2, a zůstal neúplný")
                   : QStringLiteral("Starší soubor %1 byl přepisován na místě, protože %2, a zůstal neúplný");
    return Text.arg(QString::fromStdString(AFile.Name), InPlaceWhy(AFile.Why));
}

// What became of both output files after the generation of variant ALetter failed. AIncomplete: the
// file that the failed save was writing in place and left incomplete, if any.
QString GenerationFailureText(const QString& ALetter, const QString& AFileA, const QString& AFileB,
                              const std::optional<TPReport::TIncompleteFile>& AIncomplete)
{
    // When variant A fails, B was never started, so only A's file can be incomplete and any older
    // B file is untouched.
    if (ALetter == "A") {
        if (!AIncomplete)
            return QStringLiteral("PDF soubory variant A a B (%1, %2) nebyly vytvořeny; případné starší "
                                  "soubory těchto jmen zůstaly beze změny.")
                .arg(AFileA, AFileB);
        return QStringLiteral("PDF soubory variant A a B (%1, %2) nebyly vytvořeny. ").arg(AFileA, AFileB) +
               IncompleteText(*AIncomplete) +
               QStringLiteral("; případný starší soubor %1 zůstal beze změny.").arg(AFileB);
    }
    // Here variant B failed after A's file had been written.
    if (!AIncomplete)
        return QStringLiteral(
                   "PDF soubor varianty B (%1) nebyl vytvořen; případný starší soubor tohoto jména "
                   "zůstal beze změny. Soubor varianty A (%2) byl vytvořen.")
            .arg(AFileB, AFileA);
    return QStringLiteral("PDF soubor varianty B (%1) nebyl vytvořen. ").arg(AFileB) +
           IncompleteText(*AIncomplete) +
           QStringLiteral(". Soubor varianty A (%1) byl vytvořen.").arg(AFileA);
}

// A chooser entry and what it stands for (a chapter row, or nothing).
struct TChooserEntry {
    QString Text;
    QVariant Data;
};

// Fills a sorted chooser at once, in O(n log n): the entries ordered by a Czech collation, letter case
// ignored, entries that compare equal in the order given.
void FillSorted(QComboBox* ACombo, const std::vector<TChooserEntry>& AEntries)
{
    // Built once on first use and shared by both choosers.
    static const QCollator Collator = [] {
        QCollator C{QLocale(QLocale::Czech, QLocale::Czechia)};
        C.setCaseSensitivity(Qt::CaseInsensitive);
        return C;
    }();
    // Sort keys order as their texts do, and compare far quicker than the texts themselves.
    std::vector<QCollatorSortKey> Keys;
    Keys.reserve(AEntries.size());
    for (const TChooserEntry& Entry : AEntries)
        Keys.push_back(Collator.sortKey(Entry.Text));
    // Indices are sorted rather than entries, so each text stays paired with its key and data;
    // stable_sort keeps entries that compare equal in the order given.
    std::vector<size_t> Order(AEntries.size());
    std::iota(Order.begin(), Order.end(), size_t{0});
    std::stable_sort(Order.begin(), Order.end(),
                     [&](size_t A, size_t B) { return Keys[A].compare(Keys[B]) < 0; });
    QStringList Texts;
    Texts.reserve(static_cast<qsizetype>(Order.size()));
    for (const size_t I : Order)
        Texts.append(AEntries[I].Text);
    // New items go after any already in the chooser and are added in one insertItems call, not one
    // by one.
    const int First = ACombo->count();
    ACombo->insertItems(First, Texts);
    for (size_t K = 0; K < Order.size(); ++K)
        if (const QVariant& Data = AEntries[Order[K]].Data; Data.isValid())
            ACombo->setItemData(First + static_cast<int>(K), Data);
}

// Qt cuts a field's text at 32,767 characters by default; the fields take text of any length.
void LiftLengthLimit(QLineEdit* AEdit)
{
    AEdit->setMaxLength(std::numeric_limits<int>::max());
}

void SetUpChooser(QComboBox* ACombo)
{
    // The chooser completes typed text itself, also while its list is open.
    ACombo->setCompleter(nullptr);
    LiftLengthLimit(ACombo->lineEdit());
    // The chooser fills its group box: its size need not follow its entries, which would be measured
    // one by one when the window is first shown.
    ACombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

// The selected row of a single-selection list, or -1.
int SelectedRow(const QListWidget* AList)
{
    // With single selection there is at most one selected item, so the first is the selected row.
    const QList<QListWidgetItem*> Items = AList->selectedItems();
    return Items.isEmpty() ? -1 : AList->row(Items.first());
}

void SelectRow(QListWidget* AList, int ARow)
{
    AList->setCurrentRow(ARow);
}

// The first row whose text equals AText, letters A to Z compared without regard to case; or -1.
int FindEntry(const QListWidget* AList, const QString& AText)
{
    // Both texts are compared as UTF-8 byte strings.
    const std::string Wanted = AText.toStdString();
    for (int Row = 0; Row < AList->count(); ++Row)
        if (SameText(AList->item(Row)->text().toStdString(), Wanted)) return Row;
    return -1;
}

QString Entry(const QListWidget* AList, int ARow)
{
    return AList->item(ARow)->text();
}
void SetEntry(QListWidget* AList, int ARow, const QString& AText)
{
    AList->item(ARow)->setText(AText);
}

// Swaps entries ARow and ARow + 1 through the scratch text and selects ATarget.
void SwapEntries(QListWidget* AList, int ARow, int ATarget)
{
    // S holds row ARow's text while that row takes the text of ARow + 1.
    S = Entry(AList, ARow);
    SetEntry(AList, ARow, Entry(AList, ARow + 1));
    SetEntry(AList, ARow + 1, S);
    // Arrow1 passes ARow so the selection follows the entry moved up; Arrow2 passes ARow + 1 so it
    // follows the entry moved down.
    SelectRow(AList, ATarget);
}

std::string LocalPath(const QString& AFileName)
{
    // encodeName gives the path in the file system's encoding, which the picture loader takes as a
    // std::string.
    return QFile::encodeName(AFileName).toStdString();
}

// A failure while writing one variant, with the file at fault.
struct TGenerationFailure {
    QString FileName;
    QString Reason;
};

} // namespace

TForm1::TForm1(TDialogs* ADialogs, QWidget* AParent) : QMainWindow(AParent)
{
    // Without injected dialogs the window owns real ones parented to itself; injected dialogs stay
    // owned by the caller.
    if (ADialogs == nullptr) FOwnDialogs = std::make_unique<TQtDialogs>(this);
    // FDialogs is never null after this line, so every handler can call it.
    FDialogs = ADialogs != nullptr ? ADialogs : FOwnDialogs.get();
    setupUi(this);
    // The flags leave out the maximize button, and together with setFixedSize the window cannot be
    // resized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(732, 597);
    // Centers the window on the primary screen's available area; with no screen, the window keeps
    // its position.
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
    SetUpChooser(ComboBox1);
    SetUpChooser(ComboBox2);
    LiftLengthLimit(Edit1);
    // The count label grows with its text, whatever the screen font.
    Label1->adjustSize();
    // The logo resource is scaled to fit Image1, keeping its aspect ratio.
    Image1->setPixmap(
        QPixmap(LogoResource).scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // A template lacking any named item throws out of the constructor, so no window exists without
    // its page items.
    ReadPageTemplate();
    WireEvents();
    ComboBox1->setFocus();
    // The signals are wired before FormCreate runs; FormCreate calls ComboBox1CloseUp directly to
    // fill the exercise chooser.
    FormCreate();
    // Form1 is set only after every step above succeeded.
    Form1 = this;
}

TForm1::~TForm1()
{
    // A drop-down still open closes while the children are destroyed: no handler may run then.
    disconnect(ComboBox1, nullptr, this, nullptr);
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::ReadPageTemplate()
{
    // The stored components become children of this window, which is where TemplateItem searches
    // for them.
    ReadComponentsFromFile(PageTemplateResource, this);
    PReport1 = TemplateItem<TPReport>(this, "PReport1");
    PRPage1 = TemplateItem<TPRPage>(this, "PRPage1");
    PRLayoutPanel1 = TemplateItem<TPRLayoutPanel>(this, "PRLayoutPanel1");
    PRTextTitle = TemplateItem<TPRText>(this, "PRTextTitle");
    PRImageHead = TemplateItem<TPRImage>(this, "PRImageHead");
    // The pairs are indexed from 1 to MaxExercises by exercise number, the same number that
    // FillPage prints before each exercise.
    for (int K = 1; K <= MaxExercises; ++K) {
        PRTARR[K] = TemplateItem<TPRText>(this, QStringLiteral("PRText%1").arg(K));
        PRIARR[K] = TemplateItem<TPRJpegImage>(this, QStringLiteral("PRImage%1").arg(K));
    }
}

void TForm1::WireEvents()
{
    // TChooserComboBox emits CloseUp queued, after the chosen entry is taken, so the handler sees
    // the final selection.
    connect(ComboBox1, &TChooserComboBox::CloseUp, this, &TForm1::ComboBox1CloseUp);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Arrow1, &QToolButton::clicked, this, &TForm1::Arrow1Click);
    connect(Arrow2, &QToolButton::clicked, this, &TForm1::Arrow2Click);
    connect(Arrow3, &QToolButton::clicked, this, &TForm1::Arrow3Click);
    connect(Arrow4, &QToolButton::clicked, this, &TForm1::Arrow4Click);
    // The menu item runs the same generation as Button1.
    connect(MenuItem3, &QAction::triggered, this, &TForm1::Button1Click);
    connect(MenuItem2, &QAction::triggered, this, &TForm1::MenuItem2Click);
    connect(MenuItem5, &QAction::triggered, this, &TForm1::MenuItem5Click);
    // Key events reach a list widget itself, while mouse releases reach its viewport, so both are
    // watched.
    Panel10->installEventFilter(this);
    ListBox1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);
    ListBox2->installEventFilter(this);
    ListBox2->viewport()->installEventFilter(this);
}

bool TForm1::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    const QEvent::Type Type = AEvent->type();
    // Every event on Panel10 goes to Panel10Mouse, which itself keeps only left-button press and
    // release.
    if (AWatched == Panel10)
        Panel10Mouse(AEvent);
    else if (Type == QEvent::KeyRelease && AWatched == ListBox1)
        ListBox1KeyUp();
    else if (Type == QEvent::MouseButtonRelease && AWatched == ListBox1->viewport())
        ListBox1MouseUp();
    else if (Type == QEvent::KeyRelease && AWatched == ListBox2)
        ListBox2KeyUp();
    else if (Type == QEvent::MouseButtonRelease && AWatched == ListBox2->viewport())
        ListBox2MouseUp();
    // No event is consumed, so each still reaches its widget.
    return QMainWindow::eventFilter(AWatched, AEvent);
}

void TForm1::Panel10Mouse(const QEvent* AEvent)
{
    const QEvent::Type Type = AEvent->type();
    if (Type != QEvent::MouseButtonPress && Type != QEvent::MouseButtonRelease) return;
    const auto* Mouse = static_cast<const QMouseEvent*>(AEvent);
    if (Mouse->button() != Qt::LeftButton) return;
    // The panel keeps the mouse from the press on, so a release may lie outside it or over an arrow.
    const QPoint At = Mouse->position().toPoint();
    // The point must lie inside the panel and not over one of its children, such as the arrow
    // buttons.
    const bool OnPanel = Panel10->rect().contains(At) && Panel10->childAt(At) == nullptr;
    if (Type == QEvent::MouseButtonPress) {
        FPanel10Pressed = OnPanel;
        return;
    }
    // A click needs both the press and the release on the bare panel: a press on the panel
    // released over Arrow3 does nothing here.
    const bool Click = FPanel10Pressed && OnPanel;
    FPanel10Pressed = false;
    if (Click) Panel10Click();
}

// --- chapter table and choosers ---

void TForm1::FormCreate()
{
    std::string Bytes;
    bool Opened = false;
    try {
        // A file that cannot be opened leaves Opened false and gives no message; only a read error
        // after opening is reported.
        Opened = ReadStructureFile(StructureFileName, Bytes);
    } catch (const std::exception& E) {
        // The program still starts, with empty choosers.
        FDialogs->MessageBox(QStringLiteral("Soubor se strukturou kapitol %1 nelze přečíst:\n%2")
                                 .arg(QString::fromUtf8(StructureFileName), QString::fromUtf8(E.what())),
                             StructureErrorCaption, QMessageBox::Critical);
    }
    if (Opened) {
        const TStructureLines Decoded = DecodeStructureLines(Bytes);
        std::vector<TChooserEntry> Entries;
        for (const QString& Line : Decoded.Lines) {
            SARR.push_back(ParseChapterLine(Line));
            // The item data is the row's index in SARR, which stays correct after FillSorted
            // reorders the entries.
            Entries.push_back({ChooserEntry(SARR.back()), static_cast<int>(SARR.size() - 1)});
            ++SARRLAST;
        }
        FillSorted(ComboBox1, Entries);
        if (!Decoded.LeftOut.empty())
            FDialogs->MessageBox(LeftOutLinesMessage(Decoded.LeftOut), StructureErrorCaption,
                                 QMessageBox::Critical);
    }
    // With at least one row, the first chapter in sorted order is selected and its exercises are
    // filled as if the chooser had just closed on it.
    if (SARRLAST > 0) {
        ComboBox1->setCurrentIndex(0);
        ComboBox1CloseUp();
    }
}

void TForm1::setCombo2(int32_t N)
{
    // Both the list and the edit text are cleared, so an index outside SARR leaves the exercise
    // chooser empty.
    ComboBox2->clear();
    ComboBox2->clearEditText();
    if (N < 0 || N >= static_cast<int32_t>(SARR.size())) return;
    std::vector<TChooserEntry> Entries;
    for (const QString& Name : SARR[static_cast<size_t>(N)].exarr)
        Entries.push_back({Name, {}});
    FillSorted(ComboBox2, Entries);
    // Selects the first exercise in Czech sorted order.
    ComboBox2->setCurrentIndex(0);
}

void TForm1::ComboBox1CloseUp()
{
    // The chapter entry shown: the selected one, or the entry whose text the user typed.
    int Index = ComboBox1->currentIndex();
    // In the editable chooser the typed text may differ from the selected entry; then the entry
    // whose whole text equals it is used, so typing "Zlomky (5)" finds that entry while "Zlomky"
    // alone finds none.
    if (Index < 0 || ComboBox1->itemText(Index) != ComboBox1->currentText())
        Index = ComboBox1->findText(ComboBox1->currentText(), Qt::MatchExactly);
    if (Index < 0) {
        // No chapter row to show.
        ComboBox2->clear();
        ComboBox2->clearEditText();
        return;
    }
    setCombo2(ComboBox1->itemData(Index).toInt());
}

// --- variant lists ---

void TForm1::UpdateCountLabel()
{
    const QString Caption = Label1->text();
    const qsizetype Colon = Caption.indexOf(u':');
    // Keeps the caption up to and including its first colon: "Počet příkladů: 3" with 4 entries
    // becomes "Počet příkladů: 4"; with no colon, only " 4" is left.
    Label1->setText(Caption.left(Colon + 1) + " " + QString::number(ListBox1->count()));
    Label1->adjustSize();
}

void TForm1::Button5Click()
{
    // There are page items for at most MaxExercises exercises, so no more can be added.
    if (ListBox1->count() >= MaxExercises) return;
    // For example, chapter text "Zlomky (12)" and exercise "3" give "Zlomky/3A" and "Zlomky/3B".
    const QString Chapter = ChapterOfChooserText(ComboBox1->currentText());
    const QString Exercise = ComboBox2->currentText();
    const QString SA = Chapter + "/" + Exercise + "A";
    const QString SB = Chapter + "/" + Exercise + "B";
    // The A name is also looked for in ListBox2, because Exchange can move A entries there.
    if (FindEntry(ListBox1, SA) < 0 && FindEntry(ListBox2, SA) < 0) {
        ListBox1->addItem(SA);
        ListBox2->addItem(SB);
        UpdateCountLabel();
    } else {
        FDialogs->MessageBox(QStringLiteral("Tento příklad již je v písemné práci obsažen."),
                             QStringLiteral(" Chyba při přidávání příkladu"), QMessageBox::Critical);
    }
}

void TForm1::Button4Click()
{
    const int I1 = SelectedRow(ListBox1);
    const int I2 = SelectedRow(ListBox2);
    // Each list loses its own selected row, which may differ between the lists, so both lists keep
    // the same count.
    if (ListBox1->count() == 0 || ListBox2->count() == 0 || I1 < 0 || I2 < 0) return;
    delete ListBox1->takeItem(I1);
    delete ListBox2->takeItem(I2);
    UpdateCountLabel();
}

void TForm1::Button7Click()
{
    ListBox1->clear();
    ListBox2->clear();
    UpdateCountLabel();
}

void TForm1::Arrow1Click()
{
    const int I1 = SelectedRow(ListBox1);
    const int I2 = SelectedRow(ListBox2);
    // The top row cannot move up; each list moves its own selected row.
    if (ListBox1->count() == 0 || ListBox2->count() == 0 || I1 <= 0 || I2 <= 0) return;
    SwapEntries(ListBox1, I1 - 1, I1 - 1);
    SwapEntries(ListBox2, I2 - 1, I2 - 1);
}

void TForm1::Arrow2Click()
{
    const int I1 = SelectedRow(ListBox1);
    const int I2 = SelectedRow(ListBox2);
    // The bottom row of either list cannot move down.
    if (ListBox1->count() == 0 || ListBox2->count() == 0 || I1 < 0 || I2 < 0 || I1 > ListBox1->count() - 2 ||
        I2 > ListBox2->count() - 2)
        return;
    SwapEntries(ListBox1, I1, I1 + 1);
    SwapEntries(ListBox2, I2, I2 + 1);
}

void TForm1::Exchange()
{
    const int I1 = SelectedRow(ListBox1);
    const int I2 = SelectedRow(ListBox2);
    // Swaps the selected entry of ListBox1 with the selected entry of ListBox2, so an exercise can
    // move from one variant to the other.
    if (ListBox1->count() == 0 || ListBox2->count() == 0 || I1 < 0 || I2 < 0) return;
    S = Entry(ListBox1, I1);
    SetEntry(ListBox1, I1, Entry(ListBox2, I2));
    SetEntry(ListBox2, I2, S);
}

void TForm1::Arrow3Click()
{
    Exchange();
}
void TForm1::Arrow4Click()
{
    Exchange();
}
void TForm1::Panel10Click()
{
    Exchange();
}

void TForm1::Mirror(QListWidget* AFrom, QListWidget* ATo)
{
    const int Row = SelectedRow(AFrom);
    // The target row must exist in the other list before it is selected there.
    if (AFrom->count() == 0 || ATo->count() == 0 || Row < 0 || Row >= ATo->count()) return;
    SelectRow(ATo, Row);
}

void TForm1::ListBox1KeyUp()
{
    Mirror(ListBox1, ListBox2);
}
void TForm1::ListBox1MouseUp()
{
    Mirror(ListBox1, ListBox2);
}
void TForm1::ListBox2KeyUp()
{
    Mirror(ListBox2, ListBox1);
}
void TForm1::ListBox2MouseUp()
{
    Mirror(ListBox2, ListBox1);
}

// --- help and exit ---

void TForm1::MenuItem2Click()
{
    // Ends the application's event loop.
    QApplication::quit();
}

void TForm1::MenuItem5Click()
{
    // The help page is found relative to the working folder.
    FDialogs->OpenDocument(QStringLiteral("doc.html"));
}

// --- generation ---

void TForm1::ResetPair(int K)
{
    // A pair that is hidden and cleared prints nothing, so pages printed later do not repeat
    // exercises already used.
    TPRText* Number = PRTARR[K];
    Number->SetHeight(0);
    Number->SetTop(0);
    Number->Lines().clear();
    Number->SetPrintable(false);
    TPRJpegImage* Picture = PRIARR[K];
    Picture->SetTop(0);
    Picture->SetHeight(0);
    Picture->Picture()->Clear();
    Picture->SetPrintable(false);
}

void TForm1::LoadPicture(TPRImage* AItem, const QString& AFileName)
{
    // The name is cleared only after a successful load, so after a throw it still tells
    // Button1Click which file failed.
    FFileAtWork = AFileName;
    AItem->Picture()->LoadFromFile(LocalPath(AFileName));
    FFileAtWork.clear();
}

void TForm1::FillPage(QListWidget* AList, const QString& AVariant, int APage, int& CURREX)
{
    // H is the space available on one page; TOTALHEIGHT is how much of it is used.
    const int H = PRLayoutPanel1->GetHeight();
    int TOTALHEIGHT = 0;
    if (APage == 1) {
        PRTextTitle->SetPrintable(true);
        PRImageHead->SetPrintable(true);
        // The first title line is the number from Edit1 followed by ". písemná práce".
        PRTextTitle->Lines()[0] = Edit1->text() + QStringLiteral(". písemná práce");
        // Each variant has its own header picture, for example ./data/A.bmp.
        LoadPicture(PRImageHead, QStringLiteral("./data/") + AVariant + ".bmp");
        PRImageHead->SetWidth(PRImageHead->Picture()->Width());
        PRImageHead->SetHeight(PRImageHead->Picture()->Height());
        // On the first page, exercises start below the title and the header.
        TOTALHEIGHT = PRTextTitle->GetHeight() + PRImageHead->GetHeight() + ItemGap;
    } else {
        PRTextTitle->SetPrintable(false);
        PRImageHead->SetPrintable(false);
    }
    // A later page always takes its first exercise, even one too tall for any page, so every
    // exercise is printed and the generation ends.
    const int FirstOnPage = CURREX;
    auto MustTake = [&] { return APage > 1 && CURREX == FirstOnPage; };
    while (AList->count() > CURREX && (H > TOTALHEIGHT || MustTake())) {
        // K is the exercise number and the pair index, so numbering continues across pages.
        const int K = CURREX + 1;
        TPRText* Number = PRTARR[K];
        S = QString::number(K) + ".";
        Number->Lines().append(S);
        Number->SetPrintable(true);
        // The first item on a page starts at the top; each later one starts ItemGap below the
        // previous picture.
        Number->SetTop(TOTALHEIGHT > 0 ? TOTALHEIGHT + ItemGap : 0);
        Number->SetHeight(NumberHeight);
        TPRJpegImage* Picture = PRIARR[K];
        LoadPicture(Picture, QStringLiteral("./data/priklady/") + Entry(AList, CURREX) + ".jpg");
        Picture->SetWidth(Picture->Picture()->Width());
        Picture->SetHeight(Picture->Picture()->Height());
        Picture->SetPrintable(true);
        Picture->SetTop(Number->GetTop() + NumberHeight);
        // For example, with H 1000 and a first page starting at 180, a 400-high picture gives
        // 180+30+36+400 = 646 and is kept; another gives 1112, so its pair is reset, CURREX stays
        // put and the loop ends.
        TOTALHEIGHT = TOTALHEIGHT > 0 ? TOTALHEIGHT + ItemGap + NumberHeight + Picture->GetHeight()
                                      : NumberHeight + Picture->GetHeight();
        if (H > TOTALHEIGHT || MustTake())
            CURREX = K;
        else
            ResetPair(K); // goes to the next page
    }
}

void TForm1::GenerateVariant(QListWidget* AList, const QString& AVariant, const QString& AFileName)
{
    // The previous variant left its pairs filled, so all are reset first.
    for (int K = 1; K <= MaxExercises; ++K)
        ResetPair(K);
    bool DONE = false;
    int PAGE = 1;
    int CURREX = 0;
    PReport1->SetFileName(AFileName);
    PReport1->BeginDoc();
    while (!DONE) {
        FillPage(AList, AVariant, PAGE, CURREX);
        // DONE is set before printing so the last page still prints; an empty list prints one page
        // with only the title and header.
        if (CURREX == AList->count()) DONE = true;
        PReport1->Print(PRPage1);
        ++PAGE;
        // Pairs up to CURREX were printed and are now hidden; a pair that was rejected was already
        // reset in FillPage.
        for (int K = 1; K <= CURREX; ++K)
            ResetPair(K);
    }
    // EndDoc writes the output file; marking it lets a failure here be recognised as one that can
    // leave the file incomplete.
    FFileAtWork = AFileName;
    PReport1->EndDoc();
    FFileAtWork.clear();
}

void TForm1::Button1Click()
{
    const QString Number = Edit1->text();
    if (Number.isEmpty()) {
        FDialogs->MessageBox(QStringLiteral("Nebylo specifikováno číslo písemné práce."),
                             QStringLiteral(" Chybějící číslo písemné práce"), QMessageBox::Critical);
        return;
    }
    // The number is part of a file name: it must not lead out of the chosen folder.
    if (Number.contains(u'/') || Number.contains(QChar(0))) {
        FDialogs->MessageBox(QStringLiteral("Číslo písemné práce nesmí obsahovat znak /."),
                             QStringLiteral(" Chybné číslo písemné práce"), QMessageBox::Critical);
        return;
    }
    const std::optional<QString> Folder = FDialogs->SelectDirectory(SelectDirectoryTitle);
    if (!Folder) return;
    // Both the application name and the window title carry the busy suffix during generation, and
    // both are restored on success and on failure.
    const QString OLDTITLE = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(OLDTITLE + BusySuffix);
    const QString OLDFORMNAME = windowTitle();
    setWindowTitle(OLDFORMNAME + BusySuffix);

    const struct {
        QListWidget* List;
        QString Letter;
    } Variants[] = {{ListBox1, QStringLiteral("A")}, {ListBox2, QStringLiteral("B")}};
    auto OutputName = [&](const QString& ALetter) {
        // For example, folder /home/x and number 3 give /home/x/3A.pdf, with native separators.
        return QDir::toNativeSeparators(*Folder + "/" + Number + ALetter + ".pdf");
    };
    for (const auto& Variant : Variants) {
        try {
            GenerateVariant(Variant.List, Variant.Letter, OutputName(Variant.Letter));
        } catch (const std::exception& E) {
            PReport1->Abort();
            QGuiApplication::setApplicationDisplayName(OLDTITLE);
            setWindowTitle(OLDFORMNAME);
            // Only a failure while the file itself was written can have left it incomplete.
            std::optional<TPReport::TIncompleteFile> Incomplete;
            // FFileAtWork equals the output name when the failure happened while the PDF was
            // written; when it names a picture, the output was not being written.
            if (FFileAtWork == OutputName(Variant.Letter)) Incomplete = PReport1->IncompleteFile();
            const QString Text =
                QStringLiteral("Chyba u souboru %1:\n%2\n\n").arg(FFileAtWork, QString::fromUtf8(E.what())) +
                GenerationFailureText(Variant.Letter, OutputName("A"), OutputName("B"), Incomplete);
            FFileAtWork.clear();
            FDialogs->MessageBox(Text, QStringLiteral(" Chyba při generování PDF"), QMessageBox::Critical);
            // Returning here leaves the remaining variant ungenerated and skips the success
            // message.
            return;
        }
    }
    QGuiApplication::setApplicationDisplayName(OLDTITLE);
    setWindowTitle(OLDFORMNAME);
    FDialogs->MessageBox(QStringLiteral("PDF soubory byly úspěšně vygenerovány."),
                         QStringLiteral(" PDF generátor"), QMessageBox::NoIcon);
}

// --- unit start-up and shutdown ---

void Unit1Initialize()
{
    // Resets the shared globals and registers the resources, which must happen before a TForm1 is
    // built because its constructor loads the logo and the page template from them.
    S.clear();
    SARR.clear();
    SARRLAST = 0;
    Q_INIT_RESOURCE(resources);
}

void Unit1Finalize()
{
    // Releases the resources, then resets the shared globals as at start-up.
    Q_CLEANUP_RESOURCE(resources);
    S.clear();
    SARR.clear();
    SARRLAST = 0;
}
