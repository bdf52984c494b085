// libFuzzer target for the text view: lines with formatting codes are wrapped into rows,
// re-wrapped, painted, hit-tested, selected and printed. The input is records separated by
// line feeds; the first byte of a record chooses the action, the rest is its text.
// Checks:
// - the rows of a line hold exactly the line's text (links are marked with byte 6 only),
//   and re-wrapping keeps every line's text;
// - every row starts with the stamp or the continuation byte, a continuation row holds
//   text, and the row count stays within the bound;
// - painted text holds no formatting code and is what the decoder strips the codes from;
//   hit testing finds every painted character where it was painted, and a drag from one
//   painted character to another copies (and shows selected) exactly the characters in
//   between;
// - selected and clicked words hold no marking code and no blank.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/categories.h"
#include "display/format_codes.h"
#include "display/link_prefixes.h"
#include "display/text_scroller.h"
#include "fuzz_input.h"
#include "support/display_recording_canvas.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::display;
using fuzzing::Check;
using testing::RecordingCanvas;

namespace {

constexpr std::string_view kStamp =
    "\x16"
    "12:34";
constexpr std::size_t kMaxRecords = 200;
constexpr int kHitTestedRows = 40;  // hit testing walks a row from its start: keep it cheap

std::string WithoutLinkMarks(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (i == 0 || s[i] != code::kLink) out.push_back(s[i]);
  return out;
}

// Every row starts with the stamp or the continuation byte; the first row is no
// continuation, and a continuation row holds text.
void CheckRows(const TextScroller& view) {
  Check(view.TextCount() <= view.MaxLines(), "the row count stays within the bound");
  const int position = view.VertScrollBar().position;
  Check(position >= 0 && position <= view.MaxPosition(), "the scroll position stays in range");
  for (int r = 0; r < view.TextCount(); ++r) {
    const std::string_view row = view.Text(r);
    if (!row.empty() && row[0] == code::kContinuation)
      Check(r > 0 && row.size() > 1, "a continuation row holds text and follows another row");
    else
      Check(!row.empty() && row[0] == code::kStamp && row.size() >= kStampLength, "a first row starts with its stamp");
  }
}

// The text of rows [from, to) joined as one line: a first row's text (stamp included)
// with the text of the continuation rows after it.
std::string JoinedRows(const TextScroller& view, int from, int to) {
  std::string line;
  for (int r = from; r < to; ++r) {
    const std::string_view row = view.Text(r);
    line.append(row[0] == code::kContinuation ? row.substr(1) : row);
  }
  return line;
}

// Every logical line without its link marks, which follow the link prefixes of the moment.
std::vector<std::string> UnmarkedLines(const TextScroller& view) {
  std::vector<std::string> lines;
  for (int r = 0; r < view.TextCount(); ++r) {
    const std::string_view row = view.Text(r);
    if (row[0] == code::kContinuation)
      lines.back().append(row.substr(1));
    else
      lines.emplace_back(row);
  }
  for (std::string& line : lines) line = WithoutLinkMarks(line);
  return lines;
}

// The printable text of `s` without any code.
std::string Printable(std::string_view s) {
  std::string out;
  for (char c : StripCodes(s))
    if (!IsCodeByte(c)) out.push_back(c);
  return out;
}

// What a row shows: the category's prefix (tags off) and its body without any code.
std::string ShownText(std::string_view row, bool stamps, bool tags) {
  std::string shown;
  std::string_view body;
  if (row[0] == code::kContinuation) {
    body = row.substr(1);
  } else {
    if (stamps) shown.append(row.substr(1, kStampLength - 1));
    body = row.substr(kStampLength);
    if (!body.empty() && static_cast<unsigned char>(body[0]) <= static_cast<unsigned char>(code::kContinuation)) {
      const int category = static_cast<unsigned char>(body[0]);
      if (IsCategory(category) && !tags) shown.append(CategoryAt(category).text_prefix);
      body.remove_prefix(1);
    }
  }
  return shown + Printable(body);
}

// A character as painted: its bytes (a letter with its combining marks) and where it went.
struct PaintedChar {
  std::string bytes;
  int left = 0, width = 0;
};

void CheckPaint(TextScroller& view, RecordingCanvas& canvas, unsigned pick) {
  // A view tall enough for every row, so all of them are painted at row * line height.
  const int width = view.Width(), height = view.Height(), lh = view.LineHeight();
  view.SetBounds(width, (view.TextCount() + 2) * lh + 8);
  canvas.calls.clear();
  view.PaintAll(canvas);
  std::vector<std::string> painted(static_cast<std::size_t>(view.TextCount()));
  std::vector<std::vector<PaintedChar>> chars(static_cast<std::size_t>(std::min(view.TextCount(), kHitTestedRows)));
  for (const auto& call : canvas.Of(RecordingCanvas::Kind::kText)) {
    Check(std::none_of(call.text.begin(), call.text.end(), IsCodeByte), "painted text holds no code");
    const int row = call.y / lh;
    Check(call.y % lh == 0 && row >= 0 && row < view.TextCount(), "text is painted on a row");
    const auto r = static_cast<std::size_t>(row);
    const bool stamp = painted[r].empty() && view.UseTimeStamps() && view.Text(row)[0] == code::kStamp;
    painted[r] += call.text;
    if (stamp || row >= kHitTestedRows) continue;
    int x = call.x;
    for (std::size_t i = 0; i < call.text.size(); i = CharEnd(call.text, i)) {
      const int w = text::IsThaiCombiningByte(static_cast<unsigned char>(call.text[i]))
                        ? 0
                        : RecordingCanvas::CharWidth(call.font);
      chars[r].push_back({call.text.substr(i, CharEnd(call.text, i) - i), x, w});
      x += w;
    }
  }
  for (int r = 0; r < view.TextCount(); ++r)
    Check(painted[static_cast<std::size_t>(r)] == ShownText(view.Text(r), view.UseTimeStamps(), view.ShowTags()),
          "a row paints its text without codes");

  // Hit testing finds each painted character where it was painted.
  for (std::size_t r = 0; r < chars.size(); ++r)
    for (std::size_t k = 0; k < chars[r].size(); ++k)
      if (const PaintedChar& c = chars[r][k]; c.width > 0)
        Check(view.CharIndexAt(c.left + c.width / 2, static_cast<int>(r)) == static_cast<int>(k) + 1,
              "hit testing finds the painted character");

  // Dragging from one painted character to another copies the characters in between.
  std::vector<std::pair<int, int>> spots;  // row, character (from 0) with width
  for (std::size_t r = 0; r < chars.size(); ++r)
    for (std::size_t k = 0; k < chars[r].size(); ++k)
      if (chars[r][k].width > 0) spots.emplace_back(static_cast<int>(r), static_cast<int>(k));
  if (!spots.empty()) {
    auto [r1, k1] = spots[(pick & 0xFFFF) % spots.size()];
    auto [r2, k2] = spots[(pick >> 16) % spots.size()];
    if (std::pair(r2, k2) < std::pair(r1, k1)) {
      std::swap(r1, r2);
      std::swap(k1, k2);
    }
    const auto at = [&](int r, int k) { return chars[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)]; };
    view.MouseDown(at(r1, k1).left + at(r1, k1).width / 2, r1 * lh + lh / 2);
    view.MouseMove(at(r2, k2).left + at(r2, k2).width / 2, r2 * lh + lh / 2);
    std::string expected;
    bool lone_mark = false;  // a combining mark without its letter may go with either side
    for (int r = r1; r <= r2; ++r) {
      const auto& row = chars[static_cast<std::size_t>(r)];
      const int from = r == r1 ? k1 : 0;
      const int to = r == r2 ? k2 : static_cast<int>(row.size()) - 1;
      for (int k = from; k <= to; ++k) expected += row[static_cast<std::size_t>(k)].bytes;
      for (const PaintedChar& c : row) lone_mark |= c.width == 0;
    }
    if (!lone_mark) Check(Printable(view.SelectionText()) == expected, "a drag copies the characters it went over");
    if (r1 == r2) {  // the selection is shown over exactly those characters
      canvas.calls.clear();
      view.Paint(canvas, Rect{0, r1 * lh, view.ClientWidth(), (r1 + 1) * lh});
      const auto inverted = canvas.Of(RecordingCanvas::Kind::kInvert);
      const Rect want{at(r1, k1).left, r1 * lh, at(r2, k2).left + at(r2, k2).width, (r1 + 1) * lh};
      Check(inverted.size() == 1 && inverted[0].rect == want, "the selection is shown over the selected characters");
    }
    view.MouseUp(at(r2, k2).left, r2 * lh + lh / 2, kModCtrl);
  }
  view.SetBounds(width, height);
}

void CheckSelection(const TextScroller& view) {
  const std::string text = view.SelectionText();
  Check(text.find(code::kHilite) == std::string::npos && text.find(code::kLink) == std::string::npos,
        "copied text holds no marking code");
  const TextSelection& s = view.Selection();
  if (s.Active()) Check(s.start_row <= s.end_row && s.end_row < view.TextCount(), "the selection lies on rows");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RecordingCanvas measure;
  measure.record = false;
  RecordingCanvas canvas;
  testing::RecordingHost host;
  TextScroller view(measure, &host);
  view.SetStampSource([] { return std::string(kStamp); });
  view.SetTextFont(BaseFont{"Test", 9, 0});
  view.SetBounds(300, 200);
  std::string clicked;
  view.OnURLClick = [&](TextScroller&, std::string& url, const std::vector<std::string>*) { clicked = url; };

  const auto records = fuzzing::Split(fuzzing::AsText(data, size), '\n');
  for (std::size_t i = 0; i < records.size() && i < kMaxRecords; ++i) {
    const std::string_view record = records[i];
    const unsigned char op = record.empty() ? 0 : static_cast<unsigned char>(record[0]);
    const std::string_view arg = record.substr(record.empty() ? 0 : 1);
    const auto a = static_cast<unsigned>(fuzzing::Number(arg)),
               b = static_cast<unsigned>(fuzzing::Number(arg.substr(std::min<std::size_t>(2, arg.size()))));
    switch (op % 10) {
      default: {  // most records add a line
        const int before = view.TextCount();
        const int added = view.AddLine(arg);
        Check(added >= 1, "a line adds a row");
        CheckRows(view);
        if (before + added == view.TextCount()) {  // no row was dropped
          const std::string line = JoinedRows(view, before, before + added);
          Check(line.substr(0, kStampLength) == kStamp, "a new line carries its stamp");
          Check(WithoutLinkMarks(std::string_view(line).substr(kStampLength)) == WithoutLinkMarks(arg),
                "the rows of a line hold exactly its text");
        }
        break;
      }
      case 4: view.SetBounds(static_cast<int>(a % 700) - 20, static_cast<int>(b % 500)); break;
      case 5: {
        const auto before = UnmarkedLines(view);
        if ((a & 3) == 0)
          view.SetVisible(!(b & 1));
        else
          view.Rewrap();
        if (view.TextCount() < view.MaxLines() - 1)
          Check(UnmarkedLines(view) == before, "re-wrapping keeps every line's text");
        break;
      }
      case 6:
        switch (a % 5) {
          case 0: view.SetUseTimeStamps(!view.UseTimeStamps()); break;
          case 1: view.SetShowTags(!view.ShowTags()); break;
          case 2:
            view.SetBorderStyle(view.GetBorderStyle() == BorderStyle::kNone ? BorderStyle::kSingle
                                                                            : BorderStyle::kNone);
            break;
          case 3: view.SetMaxLines(static_cast<int>(b % 1100)); break;
          case 4:
            if (b & 1)
              view.SetLinkPrefixes(std::make_shared<LinkPrefixTable>());
            else
              view.SetLinkPrefixes(std::make_shared<LinkPrefixTable>(LinkPrefixTable::Defaults()));
            break;
        }
        break;
      case 7: {
        // Press, drag and release: the coordinates are spread over the rows on view.
        const int x0 = static_cast<int>(a % 400) - 10, y0 = static_cast<int>(b % 600) - 20;
        const auto c = static_cast<unsigned>(fuzzing::Number(arg.substr(std::min<std::size_t>(4, arg.size()))));
        const int x1 = static_cast<int>(c % 400) - 10, y1 = static_cast<int>((c >> 4) % 600) - 20;
        view.MouseMove(x0, y0);
        view.MouseDown(x0, y0);
        view.MouseMove(x1, y1);
        CheckSelection(view);
        clicked.clear();
        view.MouseUp(x1, y1, (c & 0x8000) ? unsigned{kModCtrl} : 0u);
        Check(clicked.find(' ') == std::string::npos, "a clicked link is one word");
        const std::string word = view.WordAt(x1, y1);
        Check(word.find(' ') == std::string::npos, "a word holds no blank");
        Check(view.CharIndexAt(x0, y0 / std::max(1, view.LineHeight())) >= 1, "characters count from 1");
        break;
      }
      case 8:
        view.SetScrollPosition(static_cast<int>(a) - 100);
        CheckPaint(view, canvas, static_cast<unsigned>(fuzzing::Number(arg, 4)));
        break;
      case 9: {
        RecordingCanvas printer;
        const PrintRange range = a % 3 == 0   ? PrintRange::kAll
                                 : a % 3 == 1 ? PrintRange::kSelection
                                              : PrintRange::kPages;
        view.PrintLog(printer, arg, range, static_cast<int>(b % 8), static_cast<int>((b >> 3) % 8), "1/2/03");
        break;
      }
    }
    CheckRows(view);
  }
  CheckPaint(view, canvas, static_cast<unsigned>(size));
  return 0;
}
