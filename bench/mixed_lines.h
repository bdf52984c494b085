/*
 * Builds a fixed list of 96 chat lines for the text view benchmarks: sixteen rounds of six kinds,
 * each line carrying its round number, so no two rounds are byte-identical.
 */
#pragma once
// The chat lines the text view benchmarks add: plain, coloured, Thai, with links, joins
// and long actions that wrap.

#include <string>
#include <vector>

#include "text/cp874.h"

namespace torva::bench {

using namespace torva::text::literals;

inline std::vector<std::string> MixedLines() {
  std::vector<std::string> lines;
  // Each round appends its six lines in the same order, so index k is kind k % 6 of round k / 6;
  // for example, index 26 is the Thai line of round 4.
  for (int i = 0; i < 16; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back("\x14<nick" + n + "> just a plain line of chat text number " + n + " with a few words");
    lines.push_back(
        "\x14<op> \x03"
        "4,12red on blue\x03 then \x02"
        "bold\x02 and \x1funderlined\x1f text " +
        n);
    // The Thai text goes through the _cp874 literal before it is joined with the std::string
    // pieces around it.
    lines.push_back("\x14<thai> " + std::string("สวัสดีครับทุกคนวันนี้อากาศดีมากเลยนะครับไปเที่ยวกันไหม"_cp874) + " " + n);
    lines.push_back("\x14see http://www.example.org/page" + n + " and www.example.com or #channel" + n);
    lines.push_back("\x02*** Joins: someone" + n + " (user@host.example.org)");
    lines.push_back(
        "\x0e"
        "waves at everybody in the channel and says something long enough to wrap over "
        "more than one row of the view " +
        n);
  }
  return lines;
}

}  // namespace torva::bench
