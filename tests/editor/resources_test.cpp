// The resource library holds every resource the editor numbers, and the framework turns its
// layouts, menu and images into real widgets.

#include "editor_fixture.h"

#include "framework/dialog.h"
#include "framework/frame_window.h"

#include "qx_schui.h"

#include <QAction>
#include <QWidget>

namespace {

// Every listed number must give a non-empty string, while number 1 must give an empty one, so a
// lookup that returns text for any number fails.
TEST(ResourcesTest, EveryNumberedStringIsThere) {
    CEditorWorld world;
    const unsigned numbers[] = {
        2,     55001, 55002, 55003, 61902, 61903, 61905, 62002, 62006, 62007, 62009, 62010, 62011,
        62012, 62013, 62014, 62015, 62016, 62017, 62018, 62019, 62020, 62021, 62022, 62023, 62025,
        62026, 63005, 63006, 63008, 63009, 63014, 63017, 63018, 63019, 63020, 63021, 63022, 63023,
        63024, 63025, 63027, 63028, 63029, 63031, 63032, 63033, 63035, 63036, 63037, 63038, 63039,
        63041, 63042, 63043, 63044, 63045, 63046, 63048, 63049, 63050, 63051, 63052, 63053, 63054,
        63056, 63057, 63058, 63059, 63060, 63061, 63062, 63070};
    for (unsigned number : numbers)
        EXPECT_FALSE(CResources::Instance().String(number).empty()) << number;
    // An unknown number gives an empty string rather than an error.
    EXPECT_TRUE(CResources::Instance().String(1).empty());
}

// Lines(id) splits a resource into items; for each listed resource the count and the first and
// last items are checked, which pins both the splitting and the order.
TEST(ResourcesTest, ListsKeepTheirItemCountsAndOrders) {
    CEditorWorld world;
    const struct {
        unsigned Id;
        std::size_t Count;
        const char* First;
        const char* Last;
    } lists[] = {
        {61902, 12, "January", "December"},  {61903, 7, "Sun", "Sat"},
        {62002, 5, "Minutes", "Months"},     {62009, 3, "Virus scan", "Network message"},
        {62010, 4, "Normal", "Hidden"},      {62015, 6, "On", "Description"},
        {62016, 3, "Virus scan", "Message"}, {62020, 3, "OK", "Help"},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.Id);
        const auto lines = CResources::Instance().Lines(list.Id);
        ASSERT_EQ(lines.size(), list.Count);
        EXPECT_EQ(lines.front(), list.First);
        EXPECT_EQ(lines.back(), list.Last);
    }
    // For this resource only a minimum length of 14 characters is checked, not its items.
    EXPECT_GE(CResources::Instance().String(61905).size(), 14u);
}

// For each dialog number, CreateControls builds the layout into a bare QWidget; Control must then
// find every listed control number among its children, and the host must get a width and a window
// title.
TEST(ResourcesTest, EveryDialogLayoutBecomesWidgetsNamedByTheirNumbers) {
    CEditorWorld world;
    const struct {
        unsigned Dialog;
        std::vector<unsigned> Controls;
    } dialogs[] = {
        {4,
         {1062, 1063, 1031, 1055, 1028, 1029, 1054, 1032, 1030, 1044, 1065, 1033, 1059, 1034,
          1036}},
        {5, {1036, 1095, 1106, 1034, 1044, 1030}},
        {6, {1047, 1049, 1052, 1053, 1048, 1054, 1055, 1056}},
        {8, {1060, 1, 2}},
        {11,
         {1007, 1060, 1093, 1096, 1028, 1071, 1073, 1074, 1008, 1079, 1076, 1077, 1078, 1081, 1110,
          1070, 1068, 1069, 1080}},
        {100, {1111, 1}},
        {117, {1022, 1023, 1019, 1021, 1020, 1034, 1035, 1037, 1116, 1033, 1114, 1115,
               1036, 1082, 1007, 1015, 1029, 1028, 1027, 1030, 1018, 1117, 1118}},
        {121, {1008, 1060, 1010, 1059, 1, 2}},
        {125, {1028, 1085, 1007, 1, 2}},
        {134, {1100, 1102, 1103, 1104, 1, 2}},
        {136, {1107, 1109, 1, 9}},
    };
    for (const auto& dialog : dialogs) {
        SCOPED_TRACE(dialog.Dialog);
        QWidget host;
        // CreateControls returns whether the dialog number was found.
        ASSERT_TRUE(CreateControls(dialog.Dialog, host));
        for (unsigned control : dialog.Controls)
            EXPECT_NE(Control(host, control), nullptr) << control;
        EXPECT_GT(host.width(), 0);
        EXPECT_FALSE(host.windowTitle().isEmpty());
    }
    // An unknown dialog number makes CreateControls return false.
    QWidget none;
    EXPECT_FALSE(CreateControls(9999, none));
}

// LoadMenu builds the menu's actions; Action finds each by command number, and MenuText gives its
// text with the key after a tab.
TEST(ResourcesTest, TheMainMenuCarriesTheEditorsCommands) {
    CEditorWorld world;
    CFrameWnd frame;
    frame.LoadMenu(2);
    for (unsigned command : {57600u, 57601u, 57603u, 32802u, 32801u, 57665u, 57635u, 57634u,
                             57637u, 32787u, 32788u, 32789u, 32780u, 32781u, 59392u, 59393u,
                             32775u, 32790u, 32791u, 32792u, 32772u, 32793u, 32794u, 57664u})
        EXPECT_NE(frame.Action(command), nullptr) << command;
    EXPECT_EQ(frame.MenuText(32789), "&Delete\tDel");
    EXPECT_EQ(frame.Action(57603)->shortcut().toString(), "Ctrl+S");
    // A command nobody handles is grayed; a handled one follows its update handler.
    bool canSave = false;
    // OnCommand gives a command a handler and an update callback; UpdateCommands runs the
    // callbacks, which set CCmdUI::Enabled, while a command with no handler (32787 here) is
    // disabled.
    frame.OnCommand(
        57603, [] {}, [&canSave](CCmdUI& state) { state.Enabled = canSave; });
    frame.UpdateCommands();
    EXPECT_FALSE(frame.Action(32787)->isEnabled());
    EXPECT_FALSE(frame.Action(57603)->isEnabled());
    // The same action follows the callback's result on the next UpdateCommands, with no new
    // registration.
    canSave = true;
    frame.UpdateCommands();
    EXPECT_TRUE(frame.Action(57603)->isEnabled());
}

// Bitmap 2 is a strip of 10 images, each 16 pixels wide and 15 high, so 160 by 15 in all; an
// unknown bitmap number yields a null pixmap, not a failure.
TEST(ResourcesTest, TheImagesLoad) {
    CEditorWorld world;
    const QPixmap strip = CResources::Instance().Bitmap(2);
    EXPECT_EQ(strip.width(), 10 * 16);
    EXPECT_EQ(strip.height(), 15);
    EXPECT_FALSE(CResources::Instance().Bitmap(3).isNull());
    EXPECT_FALSE(CResources::Instance().Icon(2).isNull());
    const QCursor cursor = CResources::Instance().Cursor(103);
    // The cursor keeps its hot spot at 16, 16.
    EXPECT_EQ(cursor.hotSpot(), QPoint(16, 16));
    EXPECT_TRUE(CResources::Instance().Bitmap(77).isNull());
}

} // namespace
