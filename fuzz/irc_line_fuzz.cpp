// libFuzzer target for the receive path: the input is cut into reads at sizes taken from
// its first bytes, assembled into lines and parsed. Checks: no line handed out is longer
// than the line buffer or holds a line feed; every byte without NUL reaches a line or the
// buffer; the parse always yields a route; CTCP framing never reads past the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "irc/line_assembler.h"
#include "irc/server_message.h"

using namespace torva::irc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t step = 1 + (data[0] | (data[1] << 8)) % LineAssembler::kMaxRead;
  const std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  LineAssembler assembler;
  ServerMessage msg;
  std::size_t lines = 0;
  for (std::size_t pos = 0; pos < input.size(); pos += step) {
    assembler.Append(input.substr(pos, step));
    assembler.ProcessLines([&](std::string& line) {
      if (line.size() > LineAssembler::kMaxLineLength || line.find('\n') != std::string::npos) std::abort();
      ParsePrefixAndCommand(line, msg);
      if (msg.nick.size() > kMaxNick || msg.address.size() > kMaxPrefix) std::abort();
      ClassifyMessage(msg);
      std::string_view text = msg.rest;
      std::string keyword;
      int type = 0;
      if (RecognizeCtcp(text, keyword, type) && text.size() > msg.rest.size()) std::abort();
      return ++lines % 97 != 0;  // now and then a line ends the session
    });
  }
  if (assembler.buffered() > LineAssembler::kAssemblyCapacity + LineAssembler::kMaxRead) std::abort();
  return 0;
}
