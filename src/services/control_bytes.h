#pragma once
// Text from a peer shown in a log or text view: its control bytes would otherwise act as
// formatting codes there, so each is shown as "^" and a letter instead ("^G" for byte 7,
// "^?" for byte 127). The text is never longer than twice the input.

#include <string>
#include <string_view>

namespace torva::services {

std::string ControlBytesAsText(std::string_view text);

}  // namespace torva::services
