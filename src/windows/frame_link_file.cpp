/*
 * Parses and checks the contents of a ".chat" link file, and formats the text and the connection
 * entry used when one is opened. ParseLinkFile reads key=value lines into a LinkFile and defaults
 * the port. It then checks server, port, channel and title in that order and returns the first
 * refusal as text. LinkJoinLine and LinkConnectionEntry only format the fields of a link that was
 * already accepted.
 */
#include "windows/frame_link_file.h"

#include <algorithm>

#include "text/ascii_case.h"

namespace torva::windows {

namespace {

// A trailing \r is cut as well, so files with CRLF line ends parse like LF ones.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool HasControlByte(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

// Letters, digits, "-" and "." in labels of 1 to 63 bytes, at most 253 in all.
bool IsHostName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      // An empty label (a leading dot or two dots in a row) is refused here; the final check
      // refuses a trailing dot, so "a." fails.
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok || ++label > 63) return false;
  }
  return label > 0;
}

bool IsPort(std::string_view s) {
  // At most five digits keeps v far from overflow; "0" and "99999" fail the range check, and
  // "08080" reads as 8080.
  if (s.empty() || s.size() > 5) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return v >= 1 && v <= 65535;
}

}  // namespace

LinkFileResult ParseLinkFile(std::string_view contents) {
  LinkFile link;
  std::string channel;
  bool has_port = false;
  while (!contents.empty()) {
    const auto eol = contents.find('\n');
    std::string_view line = contents.substr(0, eol);
    contents = eol == std::string_view::npos ? std::string_view{} : contents.substr(eol + 1);
    const auto eq = line.find('=');
    // Lines without "=" are skipped; a later line with the same key replaces an earlier one.
    if (eq == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, eq));
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    if (text::EqualsNoCase(key, "SERVER")) {
      link.server = value;
    } else if (text::EqualsNoCase(key, "PORT")) {
      link.port = value;
      // An empty PORT value counts as absent, so "PORT=" still gives 6667.
      has_port = !value.empty();
    } else if (text::EqualsNoCase(key, "CHANNEL")) {
      channel = value;
    } else if (text::EqualsNoCase(key, "TITLE")) {
      link.title = value;
    }
  }
  if (!has_port) link.port = "6667";
  if (link.server.empty()) return {std::nullopt, "The link file names no server."};
  if (!IsHostName(link.server)) return {std::nullopt, "The link file's server is not a host name: " + link.server};
  if (!IsPort(link.port)) return {std::nullopt, "The link file's port is not a number from 1 to 65535."};
  if (!channel.empty()) {
    if (channel.find_first_of(" ,") != std::string::npos || HasControlByte(channel))
      return {std::nullopt, "The link file's channel is not one channel name."};
    // A missing "#" is added, so "lobby" becomes "#lobby"; a lone "#" stays one byte long and is
    // refused below.
    if (channel.front() != '#') channel.insert(0, 1, '#');
    if (channel.size() < 2) return {std::nullopt, "The link file's channel is not one channel name."};
    link.channel = std::move(channel);
  }
  // Tabs at the ends were trimmed, but a tab inside the title is a control byte and refuses the
  // file.
  if (HasControlByte(link.title)) return {std::nullopt, "The link file's title holds control characters."};
  return {std::move(link), {}};
}

std::string LinkJoinLine(const LinkFile& link, bool already_pending) {
  std::string line = already_pending ? "Already attempting to join " : "Joining ";
  line += link.title;
  // With an empty title and channel #x, the line reads "Joining  (#x)", with two blanks.
  if (!link.channel.empty()) line += " (" + link.channel + ")";
  return line;
}

// Server "a.b" with port "7000" gives "WEB:a.b:7000".
std::string LinkConnectionEntry(const LinkFile& link) { return "WEB:" + link.server + ":" + link.port; }

}  // namespace torva::windows
