/*
 * Tests registering the .chat file type on a desktop: DesktopExec builds the quoted Exec value,
 * RegisterFileType writes a MIME package, a desktop entry and two icons under a given data home
 * and returns nonzero when it cannot, and UserDataHome chooses that data home from an environment
 * lookup.
 */
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "windows/frame_file_type.h"

using namespace torva::windows;

namespace {

TEST(FileType, DesktopExecQuotesThePath) {
  struct Case {
    const char* program;
    const char* exec;
  } const cases[] = {
      {"/usr/bin/torva", R"("/usr/bin/torva" %f)"},
      {"/opt/my apps/torva", R"("/opt/my apps/torva" %f)"},
      {"/a$b/t\"q`/100%", R"("/a\\$b/t\\"q\\`/100%%" %f)"},
      {"/back\\slash", R"("/back\\\\slash" %f)"},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopExec(c.program), c.exec) << c.program;
}

TEST(FileType, WritesTheMimeTypeAndDesktopEntryOrReportsANumber) {
  torva::testing::TempDir dir;
  const auto home = dir.path() / "share";
  ASSERT_EQ(RegisterFileType("/usr/bin/torva", home), 0);
  const std::string mime = dir.Read("share/mime/packages/torva-chat.xml");
  EXPECT_NE(mime.find("type=\"application/x-chat\""), std::string::npos);
  EXPECT_NE(mime.find("<glob pattern=\"*.chat\"/>"), std::string::npos);
  EXPECT_NE(mime.find("ไฟล์สนทนาของ TORVAXP"), std::string::npos) << "the description, as UTF-8";
  const std::string entry = dir.Read("share/applications/torva.desktop");
  EXPECT_NE(entry.find("\nExec=\"/usr/bin/torva\" %f\n"), std::string::npos);
  EXPECT_NE(entry.find("\nMimeType=application/x-chat;\n"), std::string::npos);
  EXPECT_NE(entry.find("\nIcon=application-x-chat\n"), std::string::npos);
  EXPECT_NE(mime.find("<icon name=\"application-x-chat\"/>"), std::string::npos);
  for (const char* icon : {"share/icons/hicolor/scalable/mimetypes/application-x-chat.svg",
                           "share/icons/hicolor/scalable/apps/application-x-chat.svg"})
    EXPECT_NE(dir.Read(icon).find("<svg"), std::string::npos) << icon;

  // A plain file stands where the data home directory must go, so writing under it fails and a
  // nonzero number comes back.
  dir.Write("blocked", "a file where a directory should be");
  EXPECT_NE(RegisterFileType("/usr/bin/torva", dir.path() / "blocked"), 0);
}

TEST(FileType, DataHomeFromTheEnvironment) {
  // Builds a lookup that gives XDG_DATA_HOME only when xdg is set, HOME always, and nothing for
  // any other name.
  auto env = [](const char* xdg) {
    return [xdg](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_DATA_HOME" && xdg) return std::string(xdg);
      if (std::string_view(name) == "HOME") return std::string("/home/u");
      return std::nullopt;
    };
  };
  EXPECT_EQ(UserDataHome(env("/data")), "/data");
  // A relative XDG_DATA_HOME is passed over just as an unset one is, and HOME plus .local/share is
  // used.
  EXPECT_EQ(UserDataHome(env("relative")), "/home/u/.local/share");
  EXPECT_EQ(UserDataHome(env(nullptr)), "/home/u/.local/share");
}

}  // namespace
