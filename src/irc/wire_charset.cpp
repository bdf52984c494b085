/*
 * Converts lines between the program's code page 874 and the wire. DecodeWireLine turns received
 * valid UTF-8 into code page 874. LimitWireBytes measures code page 874 text as it will be sent.
 * EncodeWireLines converts an outgoing line to UTF-8 and splits it to fit 510 bytes plus CR LF.
 */
#include "irc/wire_charset.h"

#include "text/ascii_case.h"
#include "text/cp874.h"

namespace torva::irc {

namespace {

constexpr std::size_t kMaxWireLine = 510;  // without CR LF

bool HasHighBytes(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

// The longest start of `utf8` of at most `limit` bytes that ends on a character boundary.
std::size_t CutAtCharacter(std::string_view utf8, std::size_t limit) {
  if (utf8.size() <= limit) return utf8.size();
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace

std::optional<WireCharset> ParseWireCharset(std::string_view name) {
  if (text::EqualsNoCase(name, "cp874")) return WireCharset::kCp874;
  if (text::EqualsNoCase(name, "utf-8") || text::EqualsNoCase(name, "utf8")) return WireCharset::kUtf8;
  if (text::EqualsNoCase(name, "auto")) return WireCharset::kAuto;
  return std::nullopt;
}

std::string_view WireCharsetName(WireCharset charset) {
  switch (charset) {
    case WireCharset::kCp874: return "cp874";
    case WireCharset::kUtf8: return "utf-8";
    case WireCharset::kAuto: return "auto";
  }
  // Reached only by a value outside the enum, which gets the default name.
  return "cp874";
}

std::string DecodeWireLine(std::string_view line, std::size_t& unshown) {
  // Pure ASCII needs no conversion, and invalid UTF-8 is kept as code page 874 text.
  if (!HasHighBytes(line) || !text::IsValidUtf8(line)) return std::string(line);
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    const int b = text::UnicodeToCp874(text::DecodeUtf8(line, i));
    if (b < 0) {
      out += kUnshownCharacter;
      // The count is added to and never reset, so a caller can total it over several lines.
      ++unshown;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string_view LimitWireBytes(std::string_view text, std::size_t max_bytes, bool utf8) {
  if (!utf8) return text.substr(0, max_bytes);
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text::kCp874ToUnicode[static_cast<unsigned char>(text[i])];
    // Each mapped character counts 1, 2 or 3 UTF-8 bytes. With max_bytes 5, "ab" and one Thai
    // letter use exactly 5, and a further letter is cut off.
    used += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    if (used > max_bytes) return text.substr(0, i);
  }
  return text;
}

std::vector<std::string> EncodeWireLines(std::string_view protocol_line) {
  // The CR LF is removed so it is neither counted nor split; emit adds it back to each line.
  if (protocol_line.ends_with("\r\n")) protocol_line.remove_suffix(2);
  const std::string utf8 = text::Cp874ToUtf8(protocol_line);
  std::vector<std::string> lines;
  auto emit = [&](std::string_view l) {
    std::string out(l);
    out += "\r\n";
    lines.push_back(std::move(out));
  };
  if (utf8.size() <= kMaxWireLine) {
    emit(utf8);
    return lines;
  }
  // "PRIVMSG target :text": the head is repeated before each piece of the text.
  std::string_view view(utf8);
  const auto space = view.find(' ');
  const std::string_view command = view.substr(0, space);
  const auto text_at = view.find(" :");
  if ((text::EqualsNoCase(command, "PRIVMSG") || text::EqualsNoCase(command, "NOTICE")) &&
      text_at != std::string_view::npos && text_at + 2 < kMaxWireLine - 16) {
    const std::string_view head = view.substr(0, text_at + 2);
    std::string_view rest = view.substr(text_at + 2);
    while (!rest.empty()) {
      const std::size_t take = CutAtCharacter(rest, kMaxWireLine - head.size());
      std::string l(head);
      l += rest.substr(0, take);
      emit(l);
      rest.remove_prefix(take);
    }
    return lines;
  }
  // Any other long line keeps only its first 510 bytes, cut on a character boundary.
  emit(view.substr(0, CutAtCharacter(view, kMaxWireLine)));
  return lines;
}

}  // namespace torva::irc
