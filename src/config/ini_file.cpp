/*
 * Keeps one cached handle per canonical path and serves reads from a parsed document that is
 * replaced, never changed in place. Every read and every Update takes the handle's mutex and first
 * calls RefreshLocked, which re-parses the file only when its stat stamp differs or the last load
 * failed. Update edits a copy of the current document, writes it with WriteFileAtomic, and only
 * then swaps in the copy and the new stamp. Snapshots handed out earlier therefore keep the text
 * they had.
 */
#include "config/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace torva::config {
namespace fs = std::filesystem;

namespace {

// Builds messages such as "cannot open <path>: <strerror text>"; `err` is passed in because errno
// may change between the failing call and this one.
std::string ErrnoText(const std::string& what, const fs::path& path, int err) {
  return what + " " + path.string() + ": " + std::strerror(err);
}

// write may take fewer bytes than asked, so the rest is sent again. EINTR retries, and any other
// error returns false with errno still set for the caller's fail path.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The cache key of a path: absolute, with symbolic links of existing parts resolved, so
// every spelling of one file shares one entry and writes land on a link's target.
fs::path CanonicalPath(const fs::path& path) {
  // weakly_canonical resolves the existing leading part of the path; if it fails, the absolute,
  // lexically normalised spelling is used instead, with no link resolution.
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  if (ec) p = fs::absolute(path, ec).lexically_normal();
  return p;
}

}  // namespace

// Cleared first so the caller never sees old contents; after a read error `bytes` may still hold
// what was read before it.
bool ReadWholeFile(const fs::path& path, std::string& bytes, std::string* error) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = ErrnoText("cannot open", path, errno);
    return false;
  }
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may itself change errno.
      const int err = errno;
      ::close(fd);
      if (error) *error = ErrnoText("cannot read", path, err);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteFileAtomic(const fs::path& path, std::string_view bytes, std::string* error) {
  const fs::path target = CanonicalPath(path);
  // For "/d/torva.ini" the template is "/d/.torva.ini.XXXXXX"; mkstemp replaces the X's in place,
  // so the string must be writable. Being in the target's directory keeps the rename on one
  // filesystem.
  std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    if (error) *error = ErrnoText("cannot write", target, errno);
    return false;
  }
  // Reads errno before close and unlink can change it, and removes the half-written temporary
  // file.
  const auto fail = [&](const char* what) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmpl.c_str());
    if (error) *error = ErrnoText(what, target, err);
    return false;
  };
  struct stat st {};
  // When the target exists its permission bits are copied; when stat fails (no file yet) the
  // temporary file keeps the mode mkstemp gave it.
  if (::stat(target.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0) return fail("cannot write");
  if (!WriteAll(fd, bytes)) return fail("cannot write");
  // Forces the data to disk before the rename makes the new name point at it.
  if (::fsync(fd) != 0) return fail("cannot write");
  // Not routed through `fail`, because the descriptor is already closed at this point.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    if (error) *error = ErrnoText("cannot write", target, err);
    return false;
  }
  if (::rename(tmpl.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmpl.c_str());
    if (error) *error = ErrnoText("cannot replace", target, err);
    return false;
  }
  return true;
}

// ---- the shared handle -------------------------------------------------------------

std::shared_ptr<IniFile> IniFile::Open(const fs::path& path) {
  // Entries are never removed, so a path keeps its one IniFile, and its cached text, for the life
  // of the program.
  static std::mutex registry_mutex;
  static std::map<fs::path, std::shared_ptr<IniFile>> registry;
  const fs::path key = CanonicalPath(path);
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[key];
  // Plain new because the constructor is private and make_shared cannot reach it.
  if (!slot) slot.reset(new IniFile(key));
  return slot;
}

// loaded_ starts false, so the first Snapshot or Update always reads the file.
IniFile::IniFile(fs::path path) : path_(std::move(path)), doc_(std::make_shared<IniDocument>()) {}

// On a failed stat the returned stamp has exists false and all fields zero, and `err` receives
// errno.
IniFile::FileStamp IniFile::StampOf(const fs::path& path, int* err) {
  FileStamp s;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (err) *err = errno;
    return s;
  }
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  // Nanosecond times plus ctime, device and inode let a rename by another program or a same-size
  // rewrite be noticed.
  s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return s;
}

void IniFile::RefreshLocked() {
  int err = 0;
  const FileStamp now = StampOf(path_, &err);
  // A cached load is reused only if it succeeded, so a file that could not be read is retried on
  // every call.
  if (loaded_ && now == stamp_ && load_error_.empty()) return;
  loaded_ = true;
  stamp_ = now;
  load_error_.clear();
  if (!now.exists) {
    // A missing file is an empty document without error, so the first write can create it; any
    // other stat failure blocks writes.
    if (err != ENOENT) load_error_ = ErrnoText("cannot read", path_, err);
    doc_ = std::make_shared<IniDocument>();
    return;
  }
  std::string bytes;
  if (!ReadWholeFile(path_, bytes, &load_error_)) {
    doc_ = std::make_shared<IniDocument>();
    return;
  }
  // A new object rather than an assignment into the old one, so outstanding snapshots stay as they
  // were.
  doc_ = std::make_shared<IniDocument>(IniDocument::Parse(bytes));
}

std::shared_ptr<const IniDocument> IniFile::Snapshot() {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  return doc_;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  return Snapshot()->ReadString(section, key, def);
}
int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) {
  return Snapshot()->ReadInteger(section, key, def);
}
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def, BoolStyle style) {
  return Snapshot()->ReadBool(section, key, def, style);
}
bool IniFile::SectionExists(std::string_view section) { return Snapshot()->SectionExists(section); }
bool IniFile::KeyExists(std::string_view section, std::string_view key) { return Snapshot()->KeyExists(section, key); }
std::vector<std::string> IniFile::Sections() { return Snapshot()->Sections(); }
std::vector<std::string> IniFile::Keys(std::string_view section) { return Snapshot()->Keys(section); }
std::vector<std::string> IniFile::ReadList(std::string_view section, std::string_view count_key,
                                           std::string_view item_prefix, std::size_t max_len) {
  return Snapshot()->ReadList(section, count_key, item_prefix, max_len);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  return Update([&](IniDocument& d) { return d.WriteString(section, key, value); });
}
bool IniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
  return Update([&](IniDocument& d) { return d.WriteInteger(section, key, value); });
}
bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value, BoolStyle style) {
  return Update([&](IniDocument& d) { return d.WriteBool(section, key, value, style); });
}
// The deletion itself cannot be refused; false can come only from loading or writing the file.
bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  return Update([&](IniDocument& d) {
    d.DeleteKey(section, key);
    return true;
  });
}
bool IniFile::DeleteSection(std::string_view section) {
  return Update([&](IniDocument& d) {
    d.DeleteSection(section);
    return true;
  });
}
bool IniFile::WriteList(std::string_view section, std::string_view count_key, std::string_view item_prefix,
                        const std::vector<std::string>& items) {
  return Update([&](IniDocument& d) { return d.WriteList(section, count_key, item_prefix, items); });
}

bool IniFile::Update(const std::function<bool(IniDocument&)>& edit) {
  std::lock_guard lock(mutex_);
  RefreshLocked();
  if (!load_error_.empty()) {
    last_error_ = load_error_;  // never overwrite a file we could not read
    return false;
  }
  // Edits go to a copy, so a refused edit or a failed write leaves doc_ untouched.
  auto next = std::make_shared<IniDocument>(*doc_);
  // Clears the modified flag carried over from the copied document, so modified() below reports
  // only this edit.
  next->MarkSaved();
  const bool ok = edit(*next);
  if (!ok || !next->error().empty()) {
    // A generic reason when `edit` returned false without any refused mutation.
    last_error_ = next->error().empty() ? "change of " + path_.string() + " abandoned" : next->error();
    return false;
  }
  if (!next->modified()) return true;
  if (!WriteFileAtomic(path_, next->Serialize(), &last_error_)) return false;
  int err = 0;
  // The stamp of the file just written, so the next refresh does not re-read this process's own
  // write.
  stamp_ = StampOf(path_, &err);
  doc_ = std::move(next);
  return true;
}

// Copied under the lock because another thread may be setting it inside Update.
std::string IniFile::last_error() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

}  // namespace torva::config
