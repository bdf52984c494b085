#pragma once
// Link files (".chat"): lines of key "=" value naming a server, a port, a channel and a
// title, opened from web pages. Their contents are checked before anything connects.

#include <optional>
#include <string>
#include <string_view>

namespace torva::windows {

struct LinkFile {
  std::string server;
  std::string port = "6667";
  std::string channel;  // with "#" in front; empty when none
  std::string title;
};

struct LinkFileResult {
  std::optional<LinkFile> link;
  std::string error;  // why the file was refused, when it was
};

// Keys "SERVER", "PORT", "CHANNEL", "TITLE" (A-Z case ignored); other lines are skipped.
// Refused: no server, a server that is not a host name or dotted address, a port that is
// not a number from 1 to 65535, a channel with a blank, a comma or a control byte (one
// name only), and control bytes in the title.
LinkFileResult ParseLinkFile(std::string_view contents);

// The server window's line when a link file joins through it: "Joining " (or "Already
// attempting to join " when the channel is pending) + title + " (" + channel + ")".
std::string LinkJoinLine(const LinkFile& link, bool already_pending);

// The connection entry of a window made for a link file: "WEB:" server ":" port.
std::string LinkConnectionEntry(const LinkFile& link);

}  // namespace torva::windows
