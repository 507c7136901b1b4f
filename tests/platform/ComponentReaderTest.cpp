// The component reader: classes by name, owners, parents through the placement hook, bounds before the
// properties in their stored order, value kinds, Loaded after the whole tree, and errors that name the
// component and the property.
#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>

#include "platform/ComponentReader.h"
#include "platform/Graphics.h"
#include "tests/TestSupport.h"

// A set declared outside the class that uses it, as layers declare their own enumerations.
namespace TestEnums {
// Gives the namespace its own meta-object, so the reader can resolve flag names such as sdTop for
// a property whose type is declared outside the class that uses it.
Q_NAMESPACE
enum TSide { sdLeft = 1, sdRight = 2, sdTop = 4 };
Q_DECLARE_FLAGS(TSides, TSide)
Q_FLAG_NS(TSides)
} // namespace TestEnums

namespace {

// Every bounds change and property write, in order, across all test components.
std::vector<QString> GLog;

// Starts at 50 by 50. It is the only parent TPickyItem accepts, and it serves as the grid's
// template.
class TTestPanel : public TControl {
    Q_OBJECT
public:
    TTestPanel() { SetBounds(0, 0, 50, 50); }
};

// Declares one property for each value kind the reader converts. Fixed has no WRITE, which covers
// the read-only error, and Link is a QObject*, which the reader refuses to store.
class TTestItem : public TControl {
    Q_OBJECT
    Q_PROPERTY(int Count MEMBER Count WRITE SetCount)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(float Size MEMBER Size)
    Q_PROPERTY(bool Flag MEMBER Flag)
    Q_PROPERTY(QString Text MEMBER Text)
    Q_PROPERTY(QStringList Lines MEMBER Lines)
    Q_PROPERTY(TKind Kind MEMBER Kind)
    Q_PROPERTY(TOptions Options READ GetOptions WRITE SetOptions)
    Q_PROPERTY(Graphics::TFPPenStyle LineStyle MEMBER LineStyle)
    Q_PROPERTY(int Columns MEMBER Columns WRITE SetColumns)
    Q_PROPERTY(int Fixed READ GetFixed)
    Q_PROPERTY(QObject* Link MEMBER Link)
    Q_PROPERTY(TestEnums::TSides Sides READ GetSides WRITE SetSides)
    Q_PROPERTY(TPicture* Picture READ GetPicture WRITE SetPicture)

public:
    enum TKind : quint8 { kdPlain, kdBold, kdWide };
    Q_ENUM(TKind)
    enum TOption { opA = 1, opB = 2, opC = 4 };
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

    TTestItem() { SetBounds(0, 0, 20, 10); }
    // Logs "<name>.bounds" and then delegates. The constructor's own call logs ".bounds" because
    // the name is still empty at that point.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override
    {
        GLog.push_back(GetName() + ".bounds");
        TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    }
    // Logs the write so tests can see that stored properties arrive after the bounds.
    void SetCount(int AValue)
    {
        GLog.push_back(GetName() + ".Count");
        Count = AValue;
    }
    // Like a grid's column count: every column must stay 10 pixels wide.
    void SetColumns(int AValue)
    {
        // The width is divided as an integer. With width 100, 10 columns gives 100/10 = 10 and
        // passes. With the default width 20, 20/10 = 2 and the setter throws.
        if (AValue < 1 || GetWidth() / AValue < 10) throw Exception("invalid colcount");
        Columns = AValue;
    }
    int GetFixed() const { return 1; }
    TOptions GetOptions() const { return Options; }
    TestEnums::TSides GetSides() const { return Sides; }
    void SetSides(TestEnums::TSides AValue) { Sides = AValue; }
    void SetOptions(TOptions AValue) { Options = AValue; }
    // The getter hands out the member itself, and the setter copies through Assign, so the item
    // keeps its own picture.
    TPicture* GetPicture() { return &Picture; }
    void SetPicture(const TPicture* AValue) { Picture.Assign(AValue); }

    int Count = 0;
    double Ratio = 0;
    float Size = 0;
    bool Flag = false;
    QString Text;
    QStringList Lines;
    TKind Kind = kdPlain;
    TOptions Options;
    TFPPenStyle LineStyle = psSolid;
    int Columns = 1;
    QObject* Link = nullptr;
    TestEnums::TSides Sides;
    TPicture Picture;
};

// Holds a template panel of its own; children placed on it go there.
class TTestGrid : public TControl {
    Q_OBJECT
public:
    // The template is owned and parented by the grid, so the grid has one child control before any
    // loading.
    TTestGrid() : Template(new TTestPanel)
    {
        Template->SetOwner(this);
        Template->SetParent(this);
    }
    // Redirects children read under the grid onto the template, which is why the grid's
    // ControlCount stays 1.
    TControl* GetChildParent() override { return Template; }
    TTestPanel* Template;
};

// Accepts only a test panel as its parent.
class TPickyItem : public TControl {
    Q_OBJECT
public:
    void SetParent(TControl* AParent) override
    {
        // Any non-null parent that is not a TTestPanel throws, and a null parent passes. The
        // reader reports the failure under "<name>.Parent".
        if (AParent && !qobject_cast<TTestPanel*>(AParent))
            throw Exception("this component must set on TPRPanel");
        TControl::SetParent(AParent);
    }
};

// Notes, when loaded, how many children it has by then.
class TLoadRecorder : public TControl {
    Q_OBJECT
public:
    // Logs its child count when loaded, showing whether its children were attached before Loaded
    // ran.
    void Loaded() override { GLog.push_back(GetName() + ".Loaded " + QString::number(ControlCount())); }
};

class TPlainComponent : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString FileName MEMBER FileName)
public:
    QString FileName;
};

// Registered under a class name but not a component, so the reader must reject it with its own
// error.
class TNotAComponent : public TPersistent {};

// The reader looks classes up by these names. The first test spells one "ttestpanel", so the
// lookup ignores letter case.
const TPersistentClass Classes[] = {
    ClassOf<TTestPanel>("TTestPanel"),         ClassOf<TTestItem>("TTestItem"),
    ClassOf<TTestGrid>("TTestGrid"),           ClassOf<TPickyItem>("TPickyItem"),
    ClassOf<TLoadRecorder>("TLoadRecorder"),   ClassOf<TPlainComponent>("TPlainComponent"),
    ClassOf<TNotAComponent>("TNotAComponent"),
};

// A layout with the given components, written with single quotes for readability.
QByteArray Layout(const char* AComponents)
{
    // Every single quote becomes a double quote, so a layout written this way cannot hold a
    // literal apostrophe in its values.
    return QByteArray("{\"components\": [") + QByteArray(AComponents).replace('\'', '"') + "]}";
}

class ComponentReader : public ::testing::Test {
protected:
    // Registers the classes once per suite, and teardown unregisters them so other suites do not
    // see them.
    static void SetUpTestSuite()
    {
        for (TPersistentClass C : Classes)
            RegisterClass(C);
    }
    static void TearDownTestSuite()
    {
        for (TPersistentClass C : Classes)
            UnRegisterClass(C);
    }
    // GLog is shared by all test components, so it is cleared before each test.
    void SetUp() override { GLog.clear(); }

    template <class T> T* Find(const char* AName)
    {
        return qobject_cast<T*>(Owner.findChild<TComponent*>(AName, Qt::FindDirectChildrenOnly));
    }

    QObject Owner;
};

} // namespace

// The components come back in depth-first stored order: Report1, Page1, Panel1, Item1, Item2. Each
// one is owned by Owner, however deep it sits. The non-control Report1 gets an owner but no
// parent.
TEST_F(ComponentReader, BuildsTheTreeOwnedByTheOwnerInStoredOrder)
{
    const auto Read = ReadComponents(Layout(R"(
        {'class': 'TPlainComponent', 'name': 'Report1', 'properties': [['FileName', 'default.pdf']]},
        {'class': 'ttestpanel', 'name': 'Page1', 'bounds': [0, 0, 300, 200], 'children': [
            {'class': 'TTestPanel', 'name': 'Panel1', 'bounds': [10, 20, 200, 100], 'children': [
                {'class': 'TTestItem', 'name': 'Item1', 'bounds': [1, 2, 30, 40]},
                {'class': 'TTestItem', 'name': 'Item2'}]}]})"),
                                     &Owner);
    ASSERT_EQ(Read.size(), 5u);
    const char* Names[] = {"Report1", "Page1", "Panel1", "Item1", "Item2"};
    for (size_t I = 0; I < Read.size(); ++I) {
        EXPECT_EQ(Read[I]->GetName(), Names[I]);
        EXPECT_EQ(Read[I]->Owner(), &Owner);
    }
    EXPECT_EQ(Find<TPlainComponent>("Report1")->FileName, "default.pdf");
    auto* Page = Find<TTestPanel>("Page1");
    auto* Panel = Find<TTestPanel>("Panel1");
    ASSERT_TRUE(Page && Panel);
    EXPECT_EQ(Page->Parent(), nullptr);
    EXPECT_EQ(Panel->Parent(), Page);
    ASSERT_EQ(Panel->ControlCount(), 2);
    EXPECT_EQ(Panel->Controls(0)->GetName(), "Item1");
    EXPECT_EQ(Panel->Controls(1)->GetName(), "Item2");
    // Bounds are stored as left, top, width, height, while BoundsRect holds right and bottom: 10 +
    // 200 = 210 and 20 + 100 = 120.
    EXPECT_EQ(Panel->BoundsRect(), Rect(10, 20, 210, 120));
    EXPECT_EQ(Panel->Controls(0)->BoundsRect(), Rect(1, 2, 31, 42));
    EXPECT_EQ(Panel->Controls(1)->BoundsRect(), Rect(0, 0, 20, 10)); // no bounds stored: defaults
}

// Covers negative integers, doubles, floats, booleans, UTF-8 text, string lists that keep an empty
// entry, enums by name, flag arrays in any order, a namespace flag set, and inherited properties.
// "left" in lower case still sets Left.
TEST_F(ComponentReader, WritesEveryKindOfValue)
{
    ReadComponents(Layout(R"({'class': 'TTestItem', 'name': 'Item1', 'properties': [
        ['Count', -7], ['Ratio', 39216.86259674768], ['Size', 12.5], ['Flag', true], ['Text', 'Písemná práce'],
        ['Lines', ['a', '', 'b']], ['Kind', 'kdWide'], ['Options', ['opA', 'opC']], ['LineStyle', 'psDashDot'], ['Sides', ['sdTop', 'sdLeft']],
        ['Align', 'alClient'], ['Visible', false], ['Width', 44], ['left', 3]]})"),
                   &Owner);
    auto* Item = Find<TTestItem>("Item1");
    ASSERT_TRUE(Item);
    EXPECT_EQ(Item->Count, -7);
    EXPECT_DOUBLE_EQ(Item->Ratio, 39216.86259674768);
    EXPECT_FLOAT_EQ(Item->Size, 12.5f);
    EXPECT_TRUE(Item->Flag);
    EXPECT_EQ(Item->Text, QString::fromUtf8("Písemná práce"));
    EXPECT_EQ(Item->Lines, (QStringList{"a", "", "b"}));
    EXPECT_EQ(Item->Kind, TTestItem::kdWide);
    EXPECT_EQ(Item->Options, TTestItem::TOptions(TTestItem::opA | TTestItem::opC));
    EXPECT_EQ(Item->LineStyle, psDashDot);
    EXPECT_EQ(Item->Sides, TestEnums::TSides(TestEnums::sdTop | TestEnums::sdLeft));
    EXPECT_EQ(Item->GetAlign(), alClient);
    EXPECT_FALSE(Item->GetVisible());
    EXPECT_EQ(Item->GetWidth(), 44);
    EXPECT_EQ(Item->GetLeft(), 3); // property names ignore letter case
}

TEST_F(ComponentReader, ReadsPicturesByKindAndBytes)
{
    const std::string Jpeg = testsupport::JpegBytes(3, 2, 3, false, [](int X, int Y, uint8_t* ASamples) {
        ASamples[0] = static_cast<uint8_t>(80 * X);
        ASamples[1] = static_cast<uint8_t>(100 * Y);
        ASamples[2] = 40;
    });
    const std::string Bmp = testsupport::BmpBytes(2, 1, {qRgb(255, 0, 0), qRgb(0, 0, 255)});
    using testsupport::StoredPicture;
    // Each picture is stored as a class name plus bytes, and "tbitmap" shows the class name
    // ignores case. Item3 and Item4 each set a picture and then a later value, and the later value
    // wins.
    const std::string Items =
        "{'class': 'TTestItem', 'name': 'Item1', 'properties': [['Picture', " +
        StoredPicture("TJPEGImage", Jpeg) +
        "]]}, {'class': 'TTestItem', 'name': 'Item2', 'properties': [['Picture', " +
        StoredPicture("tbitmap", Bmp) +
        "]]}, {'class': 'TTestItem', 'name': 'Item3', 'properties': " + "[['Picture', " +
        StoredPicture("TBitmap", Bmp) +
        "], ['Picture', null]]}, {'class': 'TTestItem', 'name': 'Item4', 'properties': [['Picture', " +
        StoredPicture("TBitmap", Bmp) + "], ['Picture', {}]]}";
    ReadComponents(Layout(Items.c_str()), &Owner);

    const auto* JpegPicture = dynamic_cast<const TJPEGImage*>(Find<TTestItem>("Item1")->Picture.Graphic());
    ASSERT_TRUE(JpegPicture);
    // The JPEG keeps the bytes it was read from.
    EXPECT_EQ(JpegPicture->Data(), Jpeg); // the file's bytes, unchanged
    EXPECT_EQ(JpegPicture->Width(), 3);
    const TGraphic* Bitmap = Find<TTestItem>("Item2")->Picture.Graphic();
    ASSERT_TRUE(Bitmap);
    EXPECT_EQ(typeid(*Bitmap), typeid(TBitmap));
    EXPECT_EQ(static_cast<const TBitmap*>(Bitmap)->Pixel(0, 0), clRed);
    EXPECT_EQ(static_cast<const TBitmap*>(Bitmap)->Pixel(1, 0), clBlue);
    EXPECT_EQ(Find<TTestItem>("Item3")->Picture.Graphic(), nullptr); // null clears
    EXPECT_EQ(Find<TTestItem>("Item4")->Picture.Graphic(), nullptr); // so does {}
}

TEST_F(ComponentReader, GivesBoundsBeforeThePropertiesAndKeepsTheirOrder)
{
    // Bounds are applied before any property, so width 100 is already in place when Columns = 10
    // is checked. The log shows the constructor's nameless bounds, then the stored bounds, then
    // Count.
    ReadComponents(Layout(R"({'class': 'TTestItem', 'name': 'Grid1', 'bounds': [0, 0, 100, 10],
                              'properties': [['Columns', 10], ['Count', 1]]})"),
                   &Owner);
    EXPECT_EQ(Find<TTestItem>("Grid1")->Columns, 10);
    // The constructor's bounds come before the name is known.
    EXPECT_EQ(GLog, (std::vector<QString>{".bounds", "Grid1.bounds", "Grid1.Count"}));

    // The setter tests the width it finds: set after the width it passes, before it fails.
    ReadComponents(Layout(R"({'class': 'TTestItem', 'name': 'Grid2',
                              'properties': [['Width', 100], ['Columns', 10]]})"),
                   &Owner);
    EXPECT_EQ(Find<TTestItem>("Grid2")->Columns, 10);
    // Columns comes before Width here, so the check sees the default width 20: 20/10 = 2, which is
    // below 10. The error wraps the setter's message behind "Grid3.Columns".
    try {
        ReadComponents(Layout(R"({'class': 'TTestItem', 'name': 'Grid3',
                                  'properties': [['Columns', 10], ['Width', 100]]})"),
                       &Owner);
        FAIL() << "no error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), "Error reading Grid3.Columns: invalid colcount");
    }
}

TEST_F(ComponentReader, PutsChildrenWhereTheParentsPlacementHookSays)
{
    // The grid's hook sends both children to its template. TPickyItem accepts that parent because
    // the template is a TTestPanel. Ownership still goes to Owner, not to the grid.
    ReadComponents(Layout(R"({'class': 'TTestPanel', 'name': 'Page1', 'children': [
        {'class': 'TTestGrid', 'name': 'Grid1', 'children': [
            {'class': 'TPickyItem', 'name': 'Item1'}, {'class': 'TTestItem', 'name': 'Item2'}]}]})"),
                   &Owner);
    auto* Grid = Find<TTestGrid>("Grid1");
    ASSERT_TRUE(Grid);
    ASSERT_EQ(Grid->ControlCount(), 1);
    EXPECT_EQ(Grid->Controls(0), Grid->Template);
    ASSERT_EQ(Grid->Template->ControlCount(), 2);
    EXPECT_EQ(Grid->Template->Controls(0)->GetName(), "Item1");
    EXPECT_EQ(Grid->Template->Controls(1)->GetName(), "Item2");
    EXPECT_EQ(Find<TPickyItem>("Item1")->Owner(), &Owner);
}

TEST_F(ComponentReader, CallsLoadedOnEveryComponentOnceTheWholeTreeIsRead)
{
    // Loaded runs only after the whole tree is read, parent before child. Outer already sees Inner
    // and Last (2), and Inner sees its nameless panel (1). Panels log nothing, and a component
    // without a name is accepted.
    ReadComponents(Layout(R"({'class': 'TLoadRecorder', 'name': 'Outer', 'children': [
        {'class': 'TLoadRecorder', 'name': 'Inner', 'children': [{'class': 'TTestPanel'}]},
        {'class': 'TTestPanel', 'name': 'Last'}]})"),
                   &Owner);
    EXPECT_EQ(GLog, (std::vector<QString>{"Outer.Loaded 2", "Inner.Loaded 1"}));
}

TEST_F(ComponentReader, PutsTopLevelControlsIntoAnOwningControl)
{
    TTestPanel Page;
    // When the owner is itself a control, top-level controls become its children. The non-control
    // Other only gets the owner.
    const auto Read = ReadComponents(
        Layout("{'class': 'TTestPanel', 'name': 'Panel1'}, {'class': 'TPlainComponent', 'name': 'Other'}"),
        &Page);
    ASSERT_EQ(Read.size(), 2u);
    ASSERT_EQ(Page.ControlCount(), 1);
    EXPECT_EQ(Page.Controls(0), Read[0]);
    EXPECT_EQ(Read[1]->Owner(), &Page);
}

// One bad layout and the exact message its read must raise.
struct TBadLayout {
    const char* Layout; // the components, single-quoted
    const char* Message;
};

class ComponentReaderErrors : public ComponentReader, public ::testing::WithParamInterface<TBadLayout> {};

// "Taken" already belongs to Owner. After each failed read, Owner must still hold only that panel,
// the panel must still exist (Guard), and nothing may be attached to it, so partly built
// components do not survive the failure.
TEST_P(ComponentReaderErrors, NameTheComponentAndPropertyAndLeaveTheOwnerAsItWas)
{
    auto* Kept = new TTestPanel();
    Kept->SetOwner(&Owner);
    Kept->SetName("Taken");
    QPointer<TTestPanel> Guard(Kept);
    try {
        ReadComponents(Layout(GetParam().Layout), &Owner);
        FAIL() << "no error";
    } catch (const EReadError& E) {
        EXPECT_EQ(E.Message(), GetParam().Message);
    }
    EXPECT_EQ(Owner.children().size(), 1);
    EXPECT_TRUE(Guard);
    EXPECT_EQ(Kept->ControlCount(), 0);
}

// Messages start with the component's name, followed by the property or the entry (bounds, class,
// properties, Parent) where there is one. 3000000000 does not fit an int, 2.5 is not whole, and
// "taken" clashes with "Taken", so name checks ignore case.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ComponentReaderErrors,
    ::testing::Values(
        TBadLayout{"{'class': 'TTestPanel', 'name': 'P', 'children': [{'class': 'TNoSuch', 'name': 'X1'}]}",
                   "Error reading X1: class TNoSuch not found"},
        TBadLayout{"{'class': 'TNotAComponent', 'name': 'X1'}",
                   "Error reading X1: class TNotAComponent is not a component"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Colour', 5]]}",
                   "Error reading I1.Colour: no such property in TTestItem"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Count', '5']]}",
                   "Error reading I1.Count: expected a whole number, got a string"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Count', 2.5]]}",
                   "Error reading I1.Count: expected a whole number, got 2.5"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Count', 3000000000]]}",
                   "Error reading I1.Count: the number 3000000000 is out of range"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Flag', 1]]}",
                   "Error reading I1.Flag: expected a boolean, got a number"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Text', null]]}",
                   "Error reading I1.Text: expected a string, got null"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Lines', ['a', 1]]]}",
                   "Error reading I1.Lines: expected an array of strings, got a number"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Align', 'alMiddle']]}",
                   "Error reading I1.Align: unknown TAlign value \"alMiddle\""},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Kind', 1]]}",
                   "Error reading I1.Kind: expected a TKind name, got a number"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Options', 'opA']]}",
                   "Error reading I1.Options: expected an array of TOptions names, got a string"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Options', ['opA', 'opZ']]]}",
                   "Error reading I1.Options: unknown TOptions value \"opZ\""},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Fixed', 2]]}",
                   "Error reading I1.Fixed: the property is read-only"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Link', 'x']]}",
                   "Error reading I1.Link: properties of type QObject* cannot be stored"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'properties': [['Count']]}",
                   "Error reading I1.properties: expected [name, value] pairs, got an array"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'bounds': [1, 2, 3]}",
                   "Error reading I1.bounds: expected an array [left, top, width, height], got an array"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'bounds': [1, 2, 3, 'x']}",
                   "Error reading I1.bounds: expected a whole number, got a string"},
        TBadLayout{"{'class': 'TPlainComponent', 'name': 'R1', 'bounds': [1, 2, 3, 4]}",
                   "Error reading R1.bounds: only controls have bounds"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1', 'colour': 5}",
                   "Error reading I1: unknown entry \"colour\""},
        TBadLayout{"{'class': 'TTestItem', 'name': 'taken'}",
                   "Error reading taken: A component named taken already exists"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I 1'}",
                   "Error reading I 1: Component name \"I 1\" is not valid"},
        TBadLayout{"{'class': 'TTestItem', 'children': [{'class': 'TPickyItem', 'name': 'I2'}]}",
                   "Error reading I2.Parent: this component must set on TPRPanel"},
        TBadLayout{
            "{'class': 'TPlainComponent', 'name': 'R1', 'children': [{'class': 'TTestItem', 'name': 'I2'}]}",
            "Error reading I2: R1 is not a control and cannot hold I2"},
        TBadLayout{"{'name': 'I1'}", "Error reading I1.class: expected a class name, got nothing"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1'}, 5",
                   "Error reading layout.children: expected component objects, got a number"},
        TBadLayout{"{'class': 'TTestItem', 'name': 'I1',",
                   "Error reading layout: unterminated object at offset 53"}));

// A missing file raises EFOpenError. A "components" value that is not an array, and an unknown
// top-level key, both raise EReadError.
TEST_F(ComponentReader, ReadsFilesAndReportsMissingOnes)
{
    testsupport::TTempDir Dir;
    const QString Path = QString::fromStdString((Dir / "layout.json").string());
    testsupport::WriteFileBytes(Path.toStdString(),
                                Layout("{'class': 'TTestPanel', 'name': 'Page1'}").toStdString());
    EXPECT_EQ(ReadComponentsFromFile(Path, &Owner).size(), 1u);
    EXPECT_THROW(ReadComponentsFromFile(Path + ".missing", &Owner), EFOpenError);
    EXPECT_THROW(ReadComponents(R"({"components": {}})", &Owner), EReadError);
    EXPECT_THROW(ReadComponents(R"({"components": [], "version": 2})", &Owner), EReadError);
}

#include "ComponentReaderTest.moc"
