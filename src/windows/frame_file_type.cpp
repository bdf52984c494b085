/*
 * Registers the program with a freedesktop desktop as the handler of link files. RegisterFileType
 * builds a shared-mime-info XML definition and a desktop entry whose Exec line comes from
 * DesktopExec. It writes them and two copies of the icon under the data home the caller gives,
 * usually from UserDataHome, and then runs the MIME and desktop database tools found on PATH. Each
 * file goes through WriteFile, which makes missing parent directories. The first failing step ends
 * the registration with its error number, and files already written stay in place.
 */
#include "windows/frame_file_type.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "text/cp874.h"

// The process environment, handed unchanged to each spawned database tool.
extern char** environ;

namespace torva::windows {

using namespace torva::text::literals;

namespace {

// A lookup given by the caller wins, so tests can supply their own environment; only an empty
// lookup falls back to the real process environment.
std::optional<std::string> ReadEnv(const platform::EnvLookup& env, const char* name) {
  if (env) return env(name);
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// Returns 0 on success, else an error number: the one from creating the directories, else errno
// when it is set, else EIO, so a failure never reads as 0.
int WriteFile(const std::filesystem::path& path, const std::string& contents) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return ec.value();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return errno ? errno : EIO;
  out << contents;
  out.close();
  return out ? 0 : (errno ? errno : EIO);
}

// Runs a desktop database tool when it is installed; its exit status, 0 when absent.
int RunTool(const char* tool, const std::vector<std::string>& args) {
  std::string found;
  // Tries each PATH directory in order and takes the first executable candidate; without PATH it
  // searches /usr/bin and then /bin.
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + tool;
    if (::access(candidate.c_str(), X_OK) == 0) {
      found = candidate;
      break;
    }
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  if (found.empty()) return 0;
  // argv[0] is the full path found; the argument strings are copied because argv needs non-const
  // char pointers.
  std::vector<char*> argv{found.data()};
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, found.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return errno ? errno : 1;
  int status = 0;
  // The wait is retried when a signal interrupts it; a tool that ends by a signal counts as exit
  // status 1.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The icon of link files and of the program: a speech bubble with the program's initial.
constexpr std::string_view kChatIconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">\n"
    "  <path d=\"M6 8h36a3 3 0 0 1 3 3v20a3 3 0 0 1-3 3H20l-9 8v-8H6a3 3 0 0 1-3-3V11a3 3 0 0 1 3-3z\"\n"
    "        fill=\"#1f6fb2\" stroke=\"#0d3b66\" stroke-width=\"1.5\"/>\n"
    "  <path d=\"M15 15h18v4h-7v12h-4V19h-7z\" fill=\"#ffffff\"/>\n"
    "</svg>\n";

}  // namespace

// A relative XDG_DATA_HOME is ignored; with HOME unset as well, the result is /tmp/.local/share.
std::filesystem::path UserDataHome(const platform::EnvLookup& env) {
  if (const auto x = ReadEnv(env, "XDG_DATA_HOME"); x && std::filesystem::path(*x).is_absolute()) return *x;
  return std::filesystem::path(ReadEnv(env, "HOME").value_or("/tmp")) / ".local" / "share";
}

// Each of ", ` and $ gets two backslashes in front, a backslash becomes four, and % is doubled so
// the launcher does not read it as a field code; for example /opt/a$b gives "/opt/a\\$b" %f.
std::string DesktopExec(const std::filesystem::path& program) {
  std::string quoted = "\"";
  for (char c : program.string()) {
    // Inside quotes these four are escaped with a backslash, and the backslash itself is
    // escaped once more because the value is a string.
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '\\') quoted += "\\\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\" %f";
}

int RegisterFileType(const std::filesystem::path& program, const std::filesystem::path& data_home) {
  // The comment is held in code page 874 and converted, because the XML declares UTF-8.
  const std::string comment = text::Cp874ToUtf8("ไฟล์สนทนาของ TORVAXP"_cp874);
  const std::string mime =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      std::string(kChatMimeType) +
      "\">\n"
      "    <comment>" +
      comment +
      "</comment>\n"
      "    <icon name=\"" +
      std::string(kChatIconName) +
      "\"/>\n"
      "    <glob pattern=\"*.chat\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Torva\n"
      "Comment=IRC client\n"
      "Exec=" +
      DesktopExec(program) +
      "\n"
      "Icon=" +
      std::string(kChatIconName) +
      "\n"
      "MimeType=" +
      std::string(kChatMimeType) +
      ";\n"
      "Categories=Network;Chat;IRCClient;\n"
      "Terminal=false\n";
  if (int e = WriteFile(data_home / "mime" / "packages" / "torva-chat.xml", mime)) return e;
  if (int e = WriteFile(data_home / "applications" / "torva.desktop", entry)) return e;
  const auto icons = data_home / "icons" / "hicolor" / "scalable";
  const std::string icon_file = std::string(kChatIconName) + ".svg";
  // The same SVG goes to mimetypes for link files and to apps for the desktop entry, both under
  // the icon name that the two definitions refer to.
  if (int e = WriteFile(icons / "mimetypes" / icon_file, std::string(kChatIconSvg))) return e;
  if (int e = WriteFile(icons / "apps" / icon_file, std::string(kChatIconSvg))) return e;
  // A missing tool is not an error, because RunTool gives 0, so registration can succeed without
  // the tools; a tool's nonzero exit status becomes the returned error.
  if (int e = RunTool("update-mime-database", {(data_home / "mime").string()})) return e;
  return RunTool("update-desktop-database", {(data_home / "applications").string()});
}

}  // namespace torva::windows
