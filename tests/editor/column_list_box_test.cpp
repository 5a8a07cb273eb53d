// The column list box with real mouse events on its header: columns from descriptors and
// tab positions, dividers dragged with and without Shift, header clicks, the font rule.

#include "editor_fixture.h"

#include "controls/column_list_box.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a 640x240 list box with the given style bits and shows it. It waits until the window is
// exposed so the header has real geometry, then hands out points for mouse events in the header
// viewport's coordinates.
class CShownList {
public:
    explicit CShownList(unsigned style = 0) : List(nullptr, style) {
        List.resize(640, 240);
        List.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&List));
    }
    // Header section positions are in viewport coordinates, so every mouse event goes to the
    // viewport and not to the header itself.
    QWidget* HeaderArea() { return List.header()->viewport(); }
    // The point on the divider at the right edge of header cell `cell`.
    QPoint Divider(int cell) {
        QHeaderView* header = List.header();
        // The "- 1" puts the point on the cell's last pixel, just inside it.
        return {header->sectionViewportPosition(cell) + header->sectionSize(cell) - 1,
                header->height() / 2};
    }
    QPoint Middle(int cell) {
        QHeaderView* header = List.header();
        return {header->sectionViewportPosition(cell) + header->sectionSize(cell) / 2,
                header->height() / 2};
    }
    // Three intermediate moves let the widget see a motion rather than one jump. With by = 30 they
    // reach +10, +20 and then +30, where the release lands.
    void Drag(QPoint from, int by, Qt::KeyboardModifiers keys = {}) {
        QTest::mousePress(HeaderArea(), Qt::LeftButton, keys, from);
        for (int step = 1; step <= 3; ++step)
            QTest::mouseMove(HeaderArea(), from + QPoint(by * step / 3, 0));
        QTest::mouseRelease(HeaderArea(), Qt::LeftButton, keys, from + QPoint(by, 0));
    }
    // The last section is left out because it stretches to the right edge, so its size depends on
    // the window width.
    std::vector<int> Sections() {
        std::vector<int> sizes;
        for (int i = 0; i + 1 < List.header()->count(); ++i)
            sizes.push_back(List.header()->sectionSize(i));
        return sizes;
    }
    CColumnListBox List;
};

TEST(ColumnListBoxTest, RowsAndHeaderSplitAtTabsAndExtraCellsTakeTheLastColumn) {
    CShownList shown;
    CColumnListBox& list = shown.List;
    // There are two descriptors but four header cells, and the extra cells take the last
    // descriptor's width, 70. The sections are therefore 50, 70, 70, plus the stretched fourth.
    list.SetColumns({{50, 0, CColumnDescriptor::Centre}, {70, 0, CColumnDescriptor::Left}});
    list.SetHeaderText("One\tTwo\tThree\tFour");
    list.AddString("a\tb\tc\td");
    list.AddString("\tdisabled");
    EXPECT_EQ(list.HeaderCellCount(), 4);
    EXPECT_EQ(shown.Sections(), (std::vector<int>{50, 70, 70}));
    EXPECT_EQ(list.model()->headerData(2, Qt::Horizontal).toString(), "Three");
    EXPECT_EQ(list.model()->index(0, 3).data().toString(), "d");
    EXPECT_EQ(list.Text(1), "\tdisabled");
    // The first descriptor's Centre alignment applies to the cells of column 0.
    EXPECT_EQ(list.model()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    // The last cell reaches the right edge.
    QHeaderView* header = list.header();
    EXPECT_EQ(header->sectionViewportPosition(3) + header->sectionSize(3),
              header->viewport()->width());

    // Even an empty header keeps one cell, titled " ".
    list.SetHeaderText("");
    EXPECT_EQ(list.HeaderCellCount(), 1);
    EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString(), " ");

    // With no columns, one tab stop is left at eight average character widths.
    list.SetColumns({});
    EXPECT_EQ(list.GetTabStops(), (std::vector<int>{8 * list.AverageCharWidth()}));
}

// With kTabStops, stops are cumulative positions in dialog units, four to an average character.
// The stops 20 and 48 give widths of 20 * avg / 4 and (48 - 20) * avg / 4. Without the style, each
// stop is a column width in pixels, as the pixels case and the drag test show.
TEST(ColumnListBoxTest, TabPositionsAreDialogUnitsOnlyWithTheTabStopStyle) {
    CShownList units(CColumnListBox::kTabStops);
    const int average = units.List.AverageCharWidth();
    units.List.SetHeaderText("A\tB\tC");
    units.List.SetTabStops({20, 48});
    EXPECT_EQ(units.Sections(), (std::vector<int>{20 * average / 4, 28 * average / 4}));
    EXPECT_EQ(units.List.GetTabStops(), (std::vector<int>{20, 48}));
    units.List.SetTabStops({});
    EXPECT_EQ(units.List.Columns().front().Width, 30 * average / 4);

    CShownList pixels;
    pixels.List.SetHeaderText("A\tB\tC");
    pixels.List.SetTabStops({40, 60});
    EXPECT_EQ(pixels.Sections(), (std::vector<int>{40, 60}));
    EXPECT_EQ(pixels.List.GetTabStops(), (std::vector<int>{40, 60}));
}

TEST(ColumnListBoxTest, TheAverageWidthIsHalfTheLettersWidthPerPairOrTheFixedWidth) {
    QFont proportional("DejaVu Sans", 10);
    const QFontMetrics metrics(proportional);
    const int letters =
        metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // The average is half the per-letter advance, rounded: if the 52 letters took 338 pixels, 338
    // / 26 = 13 and (13 + 1) / 2 = 7.
    EXPECT_EQ(CColumnListBox::AverageCharWidth(proportional), (letters / 26 + 1) / 2);
    QFont fixed("DejaVu Sans Mono", 10);
    fixed.setFixedPitch(true);
    // The fixed-pitch rule is checked only when the system actually matched a fixed-pitch font.
    if (QFontInfo(fixed).fixedPitch()) {
        EXPECT_EQ(CColumnListBox::AverageCharWidth(fixed), QFontMetrics(fixed).averageCharWidth());
    }
}

TEST(ColumnListBoxTest, DraggingADividerResizesOneColumnOrWithShiftKeepsTheSum) {
    CEditorWorld world; // the divider cursor comes from the resources
    CShownList shown;
    CColumnListBox& list = shown.List;
    list.SetHeaderText("A\tB\tC\tD");
    list.SetColumns({{100, 0, 0}, {80, 0, 0}, {90, 0, 0}, {60, 0, 0}});
    QTest::mouseMove(shown.HeaderArea(), shown.Divider(0));
    // Hovering on a divider shows the bitmap cursor from the resources; the middle of a cell does
    // not.
    EXPECT_EQ(list.header()->cursor().shape(), Qt::BitmapCursor);
    QTest::mouseMove(shown.HeaderArea(), shown.Middle(1));
    EXPECT_NE(list.header()->cursor().shape(), Qt::BitmapCursor);

    // While the button is held an inverted line marks the divider over the rows.
    auto lineAt = [&](int x) {
        const QImage rows = list.viewport()->grab().toImage();
        // The grab may be larger than the widget on high-density screens, so x is scaled to image
        // pixels. A lightness below 64 at row y = 10 counts as the dark line.
        return rows.pixelColor(x * rows.width() / list.viewport()->width(), 10).lightness() < 64;
    };
    QTest::mousePress(shown.HeaderArea(), Qt::LeftButton, {}, shown.Divider(0));
    QTest::mouseMove(shown.HeaderArea(), shown.Divider(0) + QPoint(10, 0));
    EXPECT_TRUE(lineAt(shown.Divider(0).x()));
    QTest::mouseMove(shown.HeaderArea(), shown.Divider(0) + QPoint(20, 0));
    QTest::mouseRelease(shown.HeaderArea(), Qt::LeftButton, {}, shown.Divider(0) + QPoint(30, 0));
    EXPECT_FALSE(lineAt(shown.Divider(0).x()));
    // The 30-pixel drag widens only the first column, from 100 to 130. The tab stops list all four
    // widths, including the last, 60.
    EXPECT_EQ(shown.Sections(), (std::vector<int>{130, 80, 90}));
    EXPECT_EQ(list.GetTabStops(), (std::vector<int>{130, 80, 90, 60}));

    // With Shift the next column gives up what this one gains: 100 + 80 = 210 becomes 130 + 50 =
    // 210.
    shown.Drag(shown.Divider(0), 30, Qt::ShiftModifier);
    EXPECT_EQ(shown.Sections(), (std::vector<int>{160, 50, 90}));
    // Shift stops one pixel before the next column's right edge.
    shown.Drag(shown.Divider(0), 200, Qt::ShiftModifier);
    // The pair still sums to 210, and the second keeps 1 pixel, so the first is capped at 209.
    EXPECT_EQ(shown.Sections(), (std::vector<int>{209, 1, 90}));
    // Without Shift the column cannot shrink past its left edge + 1.
    shown.Drag(shown.Divider(2), -300);
    // Dragging the 90-pixel third column 300 pixels left would make it negative; it stops at 1
    // pixel instead.
    EXPECT_EQ(list.GetTabStops()[2], 1);
}

TEST(ColumnListBoxTest, HeaderClicksAreReportedOnlyWhenReleasedInTheCell) {
    CShownList shown;
    CColumnListBox& list = shown.List;
    list.SetHeaderText("A\tB\tC\tD");
    // One 100-pixel descriptor gives all four cells 100 pixels, as the extra cells take the last
    // width.
    list.SetColumns({{100, 0, 0}});
    QSignalSpy clicked(&list, &CColumnListBox::HeaderClicked);
    QSignalSpy doubled(&list, &CColumnListBox::HeaderDoubleClicked);

    QTest::mouseClick(shown.HeaderArea(), Qt::LeftButton, {}, shown.Middle(2));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).toInt(), 2);
    EXPECT_EQ(list.LastClickedColumn(), 2);
    EXPECT_EQ(shown.Sections(), (std::vector<int>{100, 100, 100})); // nothing resized

    QTest::mousePress(shown.HeaderArea(), Qt::LeftButton, {}, shown.Middle(1));
    QTest::mouseMove(shown.HeaderArea(), shown.Middle(2));
    QTest::mouseRelease(shown.HeaderArea(), Qt::LeftButton, {}, shown.Middle(2));
    // The press in cell 1 was released in cell 2, so no click is reported.
    EXPECT_EQ(clicked.count(), 1);

    QTest::mouseDClick(shown.HeaderArea(), Qt::LeftButton, {}, shown.Middle(1));
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.at(0).at(0).toInt(), 1);
    EXPECT_EQ(list.LastClickedColumn(), 1);

    // With kPressedHeader no double-click is reported.
    CShownList pressed(CColumnListBox::kPressedHeader);
    pressed.List.SetHeaderText("A\tB");
    QSignalSpy none(&pressed.List, &CColumnListBox::HeaderDoubleClicked);
    QTest::mouseDClick(pressed.HeaderArea(), Qt::LeftButton, {}, pressed.Middle(0));
    EXPECT_EQ(none.count(), 0);
}

TEST(ColumnListBoxTest, AFontChangeKeepsTheColumnsInPlaceAndTheHeaderFollows) {
    CShownList shown(CColumnListBox::kTabStops);
    CColumnListBox& list = shown.List;
    list.setFont(QFont("DejaVu Sans", 8));
    list.SetHeaderText("A\tB\tC");
    list.SetTabStops({40, 80});
    const std::vector<int> before = shown.Sections();
    const int headerHeight = list.header()->sizeHint().height();
    // The pixel sections are kept through the font change, so the stored dialog-unit stops are
    // recomputed. The same pixels come to fewer of the wider units, which brings stop 80 below 80.
    list.setFont(QFont("DejaVu Sans", 16));
    EXPECT_EQ(shown.Sections(), before);
    EXPECT_GT(list.AverageCharWidth(), 0);
    EXPECT_LT(list.GetTabStops()[1], 80); // the same pixels are fewer of the wider units
    EXPECT_GT(list.header()->sizeHint().height(), headerHeight);
    EXPECT_EQ(list.TextHeight(), QFontMetrics(list.font()).height());
}

} // namespace
