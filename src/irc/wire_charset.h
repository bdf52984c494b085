#pragma once
// The character set of a connection's bytes on the wire. Inside the program text is code
// page 874; a connection may carry UTF-8 instead (or decide line by line), so lines are
// converted where they enter and leave the session.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::irc {

enum class WireCharset {
  kCp874,  // bytes as they are (the default)
  kUtf8,   // UTF-8 both ways (lines that are not valid UTF-8 are read as code page 874)
  kAuto,   // read valid UTF-8 as UTF-8, anything else as code page 874; send UTF-8 once the
           // server says UTF8ONLY
};

// "cp874", "utf-8" (or "utf8"), "auto", any case; nullopt for anything else.
std::optional<WireCharset> ParseWireCharset(std::string_view name);
std::string_view WireCharsetName(WireCharset charset);

// The mark that stands for a character code page 874 cannot hold.
inline constexpr char kUnshownCharacter = '?';

// A received line (without CR LF) in the program's code page: valid UTF-8 with bytes
// above 127 is converted, each character the code page lacks becoming one mark, counted
// in `unshown`; anything else is kept as it came.
std::string DecodeWireLine(std::string_view line, std::size_t& unshown);

// The longest start of `text` (code page 874) whose bytes on the wire are at most
// `max_bytes`: as many bytes when the wire carries code page 874, its UTF-8 length when
// `utf8` (a Thai letter takes three bytes there), so a cut never falls inside a character.
std::string_view LimitWireBytes(std::string_view text, std::size_t max_bytes, bool utf8);

// A protocol line of the program (ending in CR LF) as UTF-8 lines of at most 512 bytes
// with their CR LF, never cutting a character. The text of a PRIVMSG or NOTICE that no
// longer fits is carried on in further lines to the same target; other lines are cut.
std::vector<std::string> EncodeWireLines(std::string_view protocol_line);

}  // namespace torva::irc
