#include "windows/log_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "platform/data_dir.h"
#include "text/ascii_case.h"
#include "text/cp874.h"

using namespace torva::text::literals;

namespace torva::windows {
namespace {

// File names longer than this would exceed the usual limit of 255 bytes per name.
constexpr std::size_t kMaxLogStem = 200;
// "~" and eight hex digits: the mark of a name that was changed to fit a file name.
constexpr std::size_t kLogNameMarkSize = 9;

// ASCII characters a file name cannot hold, here or where the folder may be copied to.
constexpr bool UnsafeInFileName(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
         c == '>' || c == '|';
}

bool EndsWithNameMark(std::string_view stem) {
  if (stem.size() < kLogNameMarkSize || stem[stem.size() - kLogNameMarkSize] != '~') return false;
  for (char c : stem.substr(stem.size() - kLogNameMarkSize + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

void AppendDateTime(std::string& out, const std::tm& tm) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                              tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  out.append(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string LogFileName(std::string_view window_name, bool dcc_chat) {
  std::string name;
  name.reserve(window_name.size() + kLogNameMarkSize + 4);
  bool changed = window_name.empty();
  for (const char ch : window_name) {
    const auto c = static_cast<unsigned char>(ch);
    const std::size_t before = name.size();
    if (c >= 0x80 && text::IsDefinedCp874(c)) {
      text::AppendUtf8(name, text::kCp874ToUnicode[c]);
    } else if (c >= 0x80 || UnsafeInFileName(c) || (c == '.' && name.empty())) {
      name += '_';
      changed = true;
    } else {
      name += text::ToLowerAZ(ch);
    }
    if (name.size() > kMaxLogStem) {  // cut before the character that does not fit
      name.resize(before);
      changed = true;
      break;
    }
  }
  if (name.empty()) name = "_";
  // Changed names could meet each other or a name that is written so: the mark, made from
  // the whole name (A-Z case ignored, as the window's name is), keeps them apart. A name
  // that ends like a mark by itself gets one too.
  if (changed || EndsWithNameMark(name)) {
    char mark[kLogNameMarkSize + 1];
    std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(text::HashNoCase{}(window_name)&0xFFFFFFFFu));
    name.append(mark, kLogNameMarkSize);
  }
  name += dcc_chat ? ".dcc" : ".log";
  return name;
}

std::filesystem::path LogFolder(std::string_view log_dir_setting, const std::filesystem::path& data_dir) {
  if (log_dir_setting.empty()) return data_dir;
  return platform::NameToPath(log_dir_setting);
}

std::string PathText(const std::filesystem::path& path) { return text::Utf8ToCp874(path.string()); }

LogDescriptorBudget& LogDescriptorBudget::Shared() {
  static LogDescriptorBudget shared;
  return shared;
}

void LogDescriptorBudget::Used(LogFile& file) {
  if (newest_ == &file) return;
  const bool listed = file.newer_ || file.older_ || oldest_ == &file;
  if (listed) {
    // Unlink from where it was.
    (file.newer_ ? file.newer_->older_ : newest_) = file.older_;
    (file.older_ ? file.older_->newer_ : oldest_) = file.newer_;
  } else {
    ++open_;
  }
  file.newer_ = nullptr;
  file.older_ = newest_;
  (newest_ ? newest_->newer_ : oldest_) = &file;
  newest_ = &file;
  while (open_ > limit_ && oldest_ && oldest_ != &file) oldest_->CloseDescriptor();
}

void LogDescriptorBudget::Released(LogFile& file) {
  const bool listed = file.newer_ || file.older_ || oldest_ == &file;
  if (!listed) return;
  (file.newer_ ? file.newer_->older_ : newest_) = file.older_;
  (file.older_ ? file.older_->newer_ : oldest_) = file.newer_;
  file.newer_ = file.older_ = nullptr;
  --open_;
}

LogFile::LogFile(Report report, Clock clock, LogDescriptorBudget* budget)
    : report_(std::move(report)), clock_(std::move(clock)), budget_(budget ? *budget : LogDescriptorBudget::Shared()) {}

LogFile::~LogFile() { CloseDescriptor(); }

void LogFile::CloseDescriptor() {
  if (fd_ < 0) return;
  budget_.Released(*this);
  ::close(fd_);
  fd_ = -1;
}

std::tm LogFile::Now() const {
  if (clock_) return clock_();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

bool LogFile::Start(const std::filesystem::path& file) {
  if (logging_) return true;
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (report_) report_(display::kErrorMessage, std::string("Unable to create log file ") + PathText(file));
    return false;
  }
  fd_ = fd;
  logging_ = true;
  path_ = file;
  failing_ = false;
  buffer_.assign("\r\n");
  buffer_ += "*** บันทึกการคุยที่: "_cp874;
  AppendDateTime(buffer_, Now());
  buffer_ += "\r\n";
  WriteRaw();
  if (report_) report_(display::kNote, std::string("บันทึกการคุยที่: "_cp874) + PathText(path_));
  return true;
}

void LogFile::Stop() {
  if (!logging_) return;
  if (report_) report_(display::kNote, std::string("ปิดบันทึกการคุย:"_cp874) + PathText(path_));
  buffer_.assign("*** ปิดบันทึกการคุย: "_cp874);
  AppendDateTime(buffer_, Now());
  buffer_ += "\r\n";
  WriteRaw();
  CloseDescriptor();
  logging_ = false;
}

void LogFile::WriteLine(std::string_view display_line) {
  if (!logging_) return;
  const std::tm tm = Now();
  char stamp[16];
  const int n = std::snprintf(stamp, sizeof stamp, "[%02d:%02d] ", tm.tm_hour, tm.tm_min);
  buffer_.assign(stamp, static_cast<std::size_t>(n));
  for (char c : display_line)
    if (static_cast<unsigned char>(c) > 31) buffer_ += c;
  buffer_ += "\r\n";
  WriteRaw();
}

void LogFile::WriteRaw() {
  std::string_view rest = buffer_;
  // A file closed for the budget is opened again, appending: the same file, the same end.
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  bool ok = fd_ >= 0;
  if (ok) budget_.Used(*this);
  while (ok && !rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (ok) {
    failing_ = false;
  } else if (!failing_) {
    failing_ = true;
    if (report_) report_(display::kErrorMessage, std::string("Unable to write log file ") + PathText(path_));
  }
}

}  // namespace torva::windows
