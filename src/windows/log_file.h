#pragma once
// The log file of a window: what it shows, one line at a time, with the time in front.
//
// Files are created readable by the user only, opened for appending, and every line goes
// out in one write call so that lines of two windows logging to one file never interleave.
// Window names come from the network: the file name replaces every character that is not
// safe in a file name, so no name can reach outside the log folder.

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "display/categories.h"

namespace torva::windows {

// The file name (UTF-8) for a window (or server) name: A-Z are lower-cased, Thai letters
// are kept, and what is not safe in a file name becomes "_" (control bytes, "/", "\", the
// characters Windows refuses, bytes the code page leaves undefined, a leading "."). An
// over-long name is cut. A name that had to be changed so, or that could be mistaken for
// one, gets "~" and eight hex digits of its own in front of the extension, so that two
// windows never share a file; ".log" (".dcc" for DCC chats) is appended.
std::string LogFileName(std::string_view window_name, bool dcc_chat = false);

// The log folder: the `LogDir` setting (code page 874 text, either separator), or the
// data directory when it is empty. Its case is kept.
std::filesystem::path LogFolder(std::string_view log_dir_setting, const std::filesystem::path& data_dir);

// A path as shown to the user (code page 874).
std::string PathText(const std::filesystem::path& path);

class LogFile;

// The log files kept open at once, program-wide. Past the budget the file written least
// recently is closed; it is opened again, appending, when it is next written. Thousands
// of logging windows then hold a bounded number of descriptors.
class LogDescriptorBudget {
 public:
  static constexpr std::size_t kDefaultLimit = 64;
  explicit LogDescriptorBudget(std::size_t limit = kDefaultLimit) : limit_(limit < 1 ? 1 : limit) {}
  LogDescriptorBudget(const LogDescriptorBudget&) = delete;
  LogDescriptorBudget& operator=(const LogDescriptorBudget&) = delete;
  // The one every log file uses unless it is given another.
  static LogDescriptorBudget& Shared();

  std::size_t limit() const { return limit_; }
  std::size_t open_count() const { return open_; }

 private:
  friend class LogFile;
  // The file holds a descriptor and was just written: it becomes the most recent, and the
  // least recent ones beyond the limit are closed.
  void Used(LogFile& file);
  // The file closed its descriptor.
  void Released(LogFile& file);

  std::size_t limit_;
  std::size_t open_ = 0;
  LogFile* newest_ = nullptr;  // the open files, most recently written first
  LogFile* oldest_ = nullptr;
};

class LogFile {
 public:
  // Where reports go: the server window's display (category, text).
  using Report = std::function<void(display::Category category, std::string_view text)>;
  // The local time used for the stamps; the system clock when none is given.
  using Clock = std::function<std::tm()>;

  explicit LogFile(Report report, Clock clock = {}, LogDescriptorBudget* budget = nullptr);
  ~LogFile();  // closes the file without the closing line
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens (or creates) the file and writes the opening line. Does nothing while logging.
  // False when the file cannot be opened; the failure is reported and logging stays off.
  bool Start(const std::filesystem::path& file);
  // Writes the closing line and closes the file. Does nothing while not logging.
  void Stop();
  // "[HH:MM] " + the text's bytes above 31 (category byte and codes dropped) + CR LF.
  void WriteLine(std::string_view display_line);

  bool logging() const { return logging_; }
  const std::filesystem::path& path() const { return path_; }
  // Whether the file holds an open descriptor now (the budget may have closed it).
  bool descriptor_open() const { return fd_ >= 0; }

 private:
  friend class LogDescriptorBudget;
  std::tm Now() const;
  void WriteRaw();
  void CloseDescriptor();

  Report report_;
  Clock clock_;
  LogDescriptorBudget& budget_;
  std::filesystem::path path_;
  bool logging_ = false;
  int fd_ = -1;
  LogFile* newer_ = nullptr;  // neighbours in the budget's list of open files
  LogFile* older_ = nullptr;
  bool failing_ = false;  // inside a streak of failed writes (reported once)
  std::string buffer_;
};

}  // namespace torva::windows
