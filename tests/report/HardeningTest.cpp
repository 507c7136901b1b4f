// Faults that the sanitizer run and the fuzz targets found in the report layer, each kept as a test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QImage>

#include "ReportTestUtil.h"
#include "report/PReport.h"

using namespace reporttest;

// A font size of any magnitude above 0 is the item's to store; its screen font must stay defined and
// printing must refuse it as the canvas does, not overflow.
TEST(Hardening, HugeAndInfiniteFontSizesKeepTheScreenFontDefined)
{
    for (const float Size : {3e38f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(Size);
        TPageFixture Page;
        auto* Item = Page.AddItem<TPRText>("PRText1", Rect(0, 0, 100, 30));
        Item->SetFontSize(Size);
        EXPECT_EQ(Item->GetFontSize(), Size);
        EXPECT_EQ(Item->Font().Size, std::numeric_limits<int>::max());
        TPReport Report;
        Report.BeginDoc();
        EXPECT_THROW(Report.Print(Page.Page.get()), Exception);
    }
}
