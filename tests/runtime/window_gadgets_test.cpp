// Gadget state: option groups, numeric fields, report lists, status bars, wrong kinds.
#include "runtime/window.h"
#include "runtime/window_input.h"
#include "window_fixture.h"

using windowtest::Drain;
using windowtest::WindowTest;

TEST_F(WindowTest, OptionGroupsEndAtTheFirstOtherGadget) {
  Open(910, 210, 100);
  rt::OptionGadget(911, 75, 5, 50, 20, "30 fps");
  rt::OptionGadget(912, 125, 5, 50, 20, "60 fps");
  rt::TextGadget(913, 5, 37, 100, 20, "Number of Balls:");
  rt::OptionGadget(914, 5, 60, 50, 20, "GDI");
  rt::OptionGadget(915, 60, 60, 50, 20, "Direct2D");
  EXPECT_TRUE(rt::SetGadgetState(911, 1));
  EXPECT_TRUE(rt::SetGadgetState(914, 1));
  EXPECT_TRUE(rt::SetGadgetState(912, 1));  // moves the first group's choice only
  EXPECT_EQ(rt::GetGadgetState(911), 0);
  EXPECT_EQ(rt::GetGadgetState(912), 1);
  EXPECT_EQ(rt::GetGadgetState(914), 1);
  EXPECT_EQ(rt::GetGadgetState(915), 0);
  // The dialog's sequence: Direct2D disabled, GDI selected; a click on the disabled one does nothing.
  EXPECT_TRUE(rt::DisableGadget(915, true));
  EXPECT_TRUE(rt::IsGadgetDisabled(915));
  EXPECT_FALSE(rt::InjectGadgetClick(915));
  EXPECT_EQ(rt::GetGadgetState(914), 1);
  EXPECT_TRUE(rt::InjectGadgetClick(911));
  EXPECT_EQ(rt::GetGadgetState(911), 1);
  EXPECT_EQ(rt::GetGadgetState(912), 0);
  EXPECT_EQ(rt::GetGadgetText(911), "30 fps");
  EXPECT_EQ(rt::GadgetWindow(911), 910);
  Drain();
}

TEST_F(WindowTest, NumericStringFieldsKeepDigitsOnly) {
  Open(920);
  ASSERT_EQ(rt::StringGadget(921, 105, 35, 100, 20, "10", rt::StringNumeric), 921);
  EXPECT_EQ(rt::GetGadgetText(921), "10");
  EXPECT_TRUE(rt::SetGadgetText(921, "1a2-3"));
  EXPECT_EQ(rt::GetGadgetText(921), "123");
  EXPECT_FALSE(rt::InjectGadgetText(921, "-5"));
  EXPECT_EQ(rt::GetGadgetText(921), "123");
  EXPECT_TRUE(rt::InjectGadgetText(921, ""));
  EXPECT_TRUE(rt::InjectTyping(921, "2x5"));
  EXPECT_EQ(rt::GetGadgetText(921), "25");
  EXPECT_FALSE(rt::InjectTyping(921, "abc"));
  // A free-text field takes anything.
  rt::StringGadget(922, 0, 0, 100, 20, "a");
  EXPECT_TRUE(rt::InjectTyping(922, "-b"));
  EXPECT_EQ(rt::GetGadgetText(922), "a-b");
  Drain();
}

TEST_F(WindowTest, ReportListRowsColumnsAndSelection) {
  Open(930, 540, 300);
  const int list = rt::ListIconGadget(rt::AnyNumber, 0, 0, 540, 278, "Index", 50,
                                      rt::ListFullRowSelect | rt::ListAlwaysShowSelection);
  ASSERT_NE(list, -1);
  EXPECT_EQ(rt::GadgetType(list), rt::GadgetListIcon);
  EXPECT_TRUE(rt::AddGadgetColumn(list, 1, "Handle", 80));
  EXPECT_TRUE(rt::AddGadgetColumn(list, 99, "Status", 80));  // past the end appends
  EXPECT_EQ(rt::CountGadgetColumns(list), 3);
  EXPECT_EQ(rt::GetGadgetState(list), -1);
  EXPECT_EQ(rt::AddGadgetItem(list, -1, "0\n1234\nEnabled"), 0);
  EXPECT_EQ(rt::AddGadgetItem(list, -1, "1\n5678\nDisabled"), 1);
  EXPECT_TRUE(rt::SetGadgetState(list, 1));
  EXPECT_EQ(rt::GetGadgetText(list), "1");
  // A row inserted above keeps the selection on its row.
  EXPECT_EQ(rt::AddGadgetItem(list, 0, "x"), 0);
  EXPECT_EQ(rt::GetGadgetState(list), 2);
  EXPECT_EQ(rt::GetGadgetItemText(list, 2, 2), "Disabled");
  EXPECT_EQ(rt::GetGadgetItemText(list, 0, 1), "");
  EXPECT_TRUE(rt::SetGadgetItemText(list, 0, "h", 1));
  EXPECT_EQ(rt::GetGadgetItemText(list, 0, 1), "h");
  EXPECT_FALSE(rt::SetGadgetItemText(list, 7, "h", 0));
  EXPECT_FALSE(rt::SetGadgetItemText(list, 0, "h", 3));
  EXPECT_TRUE(rt::RemoveGadgetItem(list, 2));
  EXPECT_EQ(rt::GetGadgetState(list), -1);
  EXPECT_TRUE(rt::SetGadgetState(list, 5));  // out of range: no row selected
  EXPECT_EQ(rt::GetGadgetState(list), -1);
  EXPECT_TRUE(rt::SetGadgetState(list, 1));
  EXPECT_TRUE(rt::ClearGadgetItems(list));
  EXPECT_EQ(rt::CountGadgetItems(list), 0);
  EXPECT_EQ(rt::GetGadgetState(list), -1);
  EXPECT_FALSE(rt::InjectItemSelect(list, 0));
}

TEST_F(WindowTest, WrongKindsAndUnknownNumbersFail) {
  Open(940);
  rt::ButtonGadget(941, 0, 0, 90, 30, "Okay");
  rt::TextGadget(942, 0, 40, 90, 20, "label");
  EXPECT_EQ(rt::AddGadgetItem(941, -1, "row"), -1);
  EXPECT_FALSE(rt::AddGadgetColumn(942, 0, "c", 10));
  EXPECT_FALSE(rt::InjectGadgetText(941, "x"));
  EXPECT_FALSE(rt::InjectGadgetClick(942));
  EXPECT_FALSE(rt::SetGadgetState(941, 1));
  EXPECT_EQ(rt::GetGadgetState(941), 0);
  EXPECT_FALSE(rt::IsGadget(949));
  EXPECT_EQ(rt::GadgetType(949), rt::GadgetNone);
  EXPECT_EQ(rt::GetGadgetText(949), "");
  EXPECT_FALSE(rt::DisableGadget(949, true));
  // A gadget number used again replaces the old gadget.
  rt::TextGadget(941, 1, 2, 3, 4, "again");
  EXPECT_EQ(rt::GadgetType(941), rt::GadgetText);
  EXPECT_EQ(rt::GadgetX(941), 1);
  // Gadgets go with their window.
  rt::CloseWindow(940);
  EXPECT_FALSE(rt::IsGadget(941));
  EXPECT_EQ(rt::TextGadget(943, 0, 0, 1, 1, "no list"), -1);  // the current list is gone
}

TEST_F(WindowTest, StatusBarFieldsAndHeight) {
  Open(950, 540, 300);
  const int bar = rt::CreateStatusBar(rt::AnyNumber, 950);
  ASSERT_NE(bar, -1);
  EXPECT_GT(rt::StatusBarHeight(bar), 0);
  EXPECT_TRUE(rt::AddStatusBarField(bar, -1));
  EXPECT_TRUE(rt::StatusBarText(bar, 0, "Status: "));
  EXPECT_FALSE(rt::StatusBarText(bar, 1, "no such field"));
  EXPECT_EQ(rt::GetStatusBarText(bar, 0), "Status: ");
  EXPECT_EQ(rt::CreateStatusBar(rt::AnyNumber, 959), -1);
  rt::CloseWindow(950);
  EXPECT_EQ(rt::StatusBarHeight(bar), 0);
}
