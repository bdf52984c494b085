#pragma once
// A text view over the recording canvas with fixed stamps: at width 128 a row without a
// tag holds 16 characters (128 - 28 reserved = 100 pixels, 6 per character).

#include <gtest/gtest.h>

#include <string>

#include "display/format_codes.h"
#include "display/text_scroller.h"
#include "support/display_recording_canvas.h"

namespace torva::display {

inline constexpr int kLh = testing::RecordingCanvas::kLineHeight;
inline constexpr int kCw = testing::RecordingCanvas::kCharWidth;

class ScrollerTest : public ::testing::Test {
 protected:
  ScrollerTest() : view(measure, &host) {
    view.SetStampSource([this] { return stamp; });
    view.SetTextFont(BaseFont{"Test", 9, 0});
    view.SetBounds(128, 10 * kLh + 4);  // ten rows visible
  }

  std::string Row(int i) const { return std::string(view.Text(i)); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> r;
    for (int i = 0; i < view.TextCount(); ++i) r.push_back(Row(i));
    return r;
  }
  // The text of each row without stamp, category or continuation byte.
  std::vector<std::string> Bodies() const {
    std::vector<std::string> r;
    for (int i = 0; i < view.TextCount(); ++i) {
      std::string s = Row(i);
      if (!s.empty() && s[0] == code::kStamp) s.erase(0, kStampLength);
      if (!s.empty() && static_cast<unsigned char>(s[0]) <= 21) s.erase(0, 1);
      r.push_back(s);
    }
    return r;
  }
  void Repaint() {
    canvas.calls.clear();
    view.PaintAll(canvas);
  }
  // Pixel y of a row's top in the client area.
  int RowY(int row) const { return row * kLh - view.VertScrollBar().position; }

  std::string stamp =
      "\x16"
      "12:34";
  testing::RecordingCanvas measure;
  testing::RecordingCanvas canvas;
  testing::RecordingHost host;
  TextScroller view;
};

}  // namespace torva::display
