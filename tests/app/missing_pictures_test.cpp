// Pictures that do not load leave the windows as they are and are named once, with the folder the
// demo looked in, instead of a black window and no hint.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/demo_state.h"
#include "demo_fixture.h"

namespace qv {
namespace {

using testing::DemoRun;
using testing::WaitUntil;

// Sizes start at 0, so a run that stops before reading them fails the size checks instead of
// comparing garbage.
struct Seen {
  std::vector<std::string> reported;
  int mainWidth = 0, mainHeight = 0, settingsWidth = 0, settingsHeight = 0;
};

// Runs the whole demo once against the given folder. An ASSERT inside the lambda leaves only the
// lambda, so the exit code is still checked and whatever was gathered is still returned.
Seen RunWithPicturesFrom(const std::filesystem::path& folder) {
  Seen seen;
  DemoRun run;
  run.pictureFolder = folder.string();
  // The run writes through this pointer, so seen has to outlive RunDemoWith.
  run.reported = &seen.reported;
  const int code = testing::RunDemoWith([&] {
    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(OkayGadget); }));
    rt::InjectGadgetClick(OkayGadget);
    ASSERT_TRUE(WaitUntil([] { return rt::IsGadget(DebugUIButtonGadget); }, 20000));
    // Sizes are read before the close request, while both windows are still open.
    seen.mainWidth = rt::WindowWidth(MainWindowId);
    seen.mainHeight = rt::WindowHeight(MainWindowId);
    seen.settingsWidth = rt::WindowWidth(SettingsWindowId);
    seen.settingsHeight = rt::WindowHeight(SettingsWindowId);
    rt::InjectCloseRequest(MainWindowId);
  }, run);
  EXPECT_EQ(code, 0);
  return seen;
}

TEST(MissingPictures, OneLineNamesTheFolderSearchedAndTheFirstMissingPicture) {
  // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-no-pictures-XXXXXX").string();
  const std::filesystem::path empty = mkdtemp(pattern.data());
  const std::filesystem::path withSome = testing::WriteDemoPictures();  // no icons, no masks
  struct Case {
    std::filesystem::path folder;
    std::filesystem::path searched;
    std::string first;
  } cases[] = {
      {empty, empty / "Icons", "Icons\\background3.png"},
      {withSome, withSome / "Icons" / "Office Icons", "Icons\\Office Icons\\00004.ico"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    const Seen seen = RunWithPicturesFrom(c.folder);
    // Fatal, because reported[0] below needs an element.
    ASSERT_EQ(seen.reported.size(), 1u);
    const std::string& line = seen.reported[0];
    // The comma pins the end of the path: without it, a line naming Icons/Office Icons would also
    // pass for Icons.
    EXPECT_NE(line.find(c.searched.lexically_normal().string() + ","), std::string::npos) << line;
    EXPECT_NE(line.find(c.first), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(seen.mainWidth, 800);
    EXPECT_EQ(seen.mainHeight, 600);
    EXPECT_EQ(seen.settingsWidth, 210);
    EXPECT_EQ(seen.settingsHeight, 100);
  }
  std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace qv
