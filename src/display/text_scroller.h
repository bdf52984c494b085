#pragma once
// The scrolling view of formatted chat text behind every server, channel, query and chat
// window. It stores a bounded list of display rows (each added line is stamped and
// wrapped to the view's width), interprets the formatting codes, marks links, keeps the
// scroll state, hit-tests, selects and copies, and paints through a Canvas. The window
// toolkit only forwards geometry and mouse input and carries out the ScrollerHost calls.
//
// Row layout: a first row is byte 22, the stamp "HH:MM", the category byte when the line
// has one, then text; a continuation row is byte 21, then text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/canvas.h"
#include "display/color_scheme.h"
#include "display/link_prefixes.h"
#include "display/row_ring.h"

namespace torva::display {

struct ScrollBarState {
  int position = 0;  // pixels
  int range = 0;     // rows x line height
  int increment = 8;
  int margin = 0;
  bool visible = true;
};

enum class BorderStyle { kNone, kSingle };
enum class CursorShape { kArrow, kIBeam, kHand, kHourglass };
enum Modifier : unsigned { kModShift = 1, kModCtrl = 2, kModAlt = 4 };

// Rows are indices into the store; characters count printable characters of a row from 1.
struct TextSelection {
  int start_row = -1, end_row = -1, start_char = -1, end_char = -1;
  bool Active() const { return start_row >= 0; }
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// What the view asks of the window that shows it. Every call may be ignored.
class ScrollerHost {
 public:
  virtual ~ScrollerHost() = default;
  virtual void Invalidate(const Rect&) {}
  virtual void InvalidateAll() {}
  // Move the client pixels vertically by dy (negative: up); the caller invalidates what
  // the move uncovers.
  virtual void ScrollContents(int /*dy*/) {}
  virtual void ScrollBarChanged(int /*range*/, int /*position*/, int /*page*/) {}
  virtual void SetCursor(CursorShape) {}
  virtual void SetClipboardText(std::string_view /*cp874*/) {}
};

enum class PrintRange { kAll, kSelection, kPages };

class TextScroller {
 public:
  static constexpr int kDefaultWidth = 185;
  static constexpr int kDefaultHeight = 41;
  static constexpr int kScrollBarWidth = 16;
  static constexpr int kMinWrapWidth = 100;  // narrower views wrap to the last real width
  static constexpr int kTagRoom = 40;
  static constexpr int kMinMaxLines = 64;
  static constexpr int kMaxMaxLines = 1024;
  static constexpr int kDefaultMaxLines = 128;

  // `measure` serves wrapping and hit testing for the life of the view.
  explicit TextScroller(Canvas& measure, ScrollerHost* host = nullptr);

  // ---- rows ----
  // Adds one logical line (its first byte may be a category byte); returns the rows added.
  int AddLine(std::string_view line);
  int AddLineText(std::string_view line) { return AddLine(line); }
  int TextCount() const { return static_cast<int>(rows_.Size()); }
  std::string_view Text(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  void Clear();
  void SetMaxLines(int n);
  int MaxLines() const { return max_rows_; }
  // The Re-wrap command: every stored line wrapped again to the view's width; the view
  // goes to the end.
  void Rewrap();
  // Whether stored rows were wrapped to another width than the view has now (it was
  // resized); the window calls RewrapInPlace once the resizing has settled.
  bool NeedsRewrap() const;
  // Wraps the stored lines again to the view's width, keeping the view on the text it
  // showed (at the end when it was at the end).
  void RewrapInPlace();
  std::size_t StoreBytes() const { return rows_.MemoryBytes(); }

  // ---- appearance ----
  void SetTextFont(const BaseFont& font);
  const BaseFont& TextFont() const { return font_; }
  int LineHeight() const { return line_height_; }
  void SetShowTags(bool on);
  bool ShowTags() const { return show_tags_; }
  void SetUseTimeStamps(bool on);
  bool UseTimeStamps() const { return use_stamps_; }
  void SetBorderStyle(BorderStyle b);
  BorderStyle GetBorderStyle() const { return border_; }
  void SetColorScheme(const ColorScheme& scheme);
  const ColorScheme& GetColorScheme() const { return scheme_; }
  void SetLinkPrefixes(std::shared_ptr<const LinkPrefixTable> table);
  // Where stamps come from (default: the local time); must yield byte 22 and "HH:MM".
  void SetStampSource(std::function<std::string()> source) { stamp_source_ = std::move(source); }

  // ---- geometry and scrolling ----
  void SetBounds(int width, int height);
  // A hidden or minimized view has no real width: lines added meanwhile wrap to the
  // last real width and are re-wrapped when it is shown.
  void SetVisible(bool visible);
  int Width() const { return width_; }
  int Height() const { return height_; }
  int ClientWidth() const;
  int ClientHeight() const;
  const ScrollBarState& VertScrollBar() const { return scroll_; }
  void SetScrollPosition(int position);
  void ScrollToEnd();
  int MaxPosition() const;

  // ---- hit testing and selection ----
  std::string WordAt(int x, int y) const;
  int CharIndexAt(int x, int row) const;
  void MouseDown(int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(int x, int y, unsigned modifiers);
  const TextSelection& Selection() const { return sel_; }
  bool Selecting() const { return selecting_; }
  CursorShape Cursor() const { return cursor_; }
  // The selected text as it is copied to the clipboard.
  std::string SelectionText() const;

  // ---- drawing ----
  void Paint(Canvas& canvas, const Rect& clip);
  void PaintAll(Canvas& canvas) { Paint(canvas, Rect{0, 0, ClientWidth(), ClientHeight()}); }
  // Prints the rows (all, the selected rows, or the pages from..to counting from 1);
  // `date` is the short date shown in each page header.
  void PrintLog(PrintCanvas& printer, std::string_view caption, PrintRange range, int from_page = 1, int to_page = 1,
                std::string_view date = {});

  std::function<void(TextScroller&)> OnResize;
  // Url may be replaced by the handler; alias_list is null when the prefix has no commands.
  std::function<void(TextScroller&, std::string& url, const std::vector<std::string>* alias_list)> OnURLClick;

 private:
  struct TextState;
  struct PaintState;
  struct RowLayout;

  int AddLineImpl(std::string_view line, bool rewrapping);
  void RewrapLines(bool keep_position);
  void MarkLinks(std::string_view body);
  int WrapInto(std::string_view stamp, std::string_view body);
  int MeasureSpan(std::string_view span, TextState& st) const;
  int Reserve(bool has_lead, char lead) const;
  int WrapWidth() const;
  bool HasRealWidth() const;
  int TrimToBound(std::size_t bound);
  void PromoteOrphanRow();
  void RowsDropped(int dropped);
  void ClampPosition();
  void NotifyScrollBar();
  void ClearSelection();
  void InvalidateRows(int from, int to);

  int StampColumnWidth(Canvas& c) const;
  int RowAtY(int y) const;
  RowLayout LayoutRow(int row, int stamp_w) const;
  TextState StateAtRow(int row) const;
  int CharIndexIn(Canvas& c, const RowLayout& l, int x) const;
  int CharLeftX(Canvas& c, const RowLayout& l, int k) const;
  void PaintRows(Canvas& c, int first, int last, int ox, int oy, int right, int stamp_w, bool with_selection);
  void InvertSelection(Canvas& c, int row, int y, int stamp_w);

  Canvas& measure_;
  ScrollerHost* host_;
  RowRing rows_;
  int max_rows_ = kDefaultMaxLines;
  int rows_dropped_ = 0;
  bool show_tags_ = false;
  bool use_stamps_ = false;
  BorderStyle border_ = BorderStyle::kSingle;

  ColorScheme scheme_;
  Rgb bg_{};
  Rgb category_rgb_[kCategoryCount + 1]{};
  Rgb attribute_rgb_[kAttributeCount + 1]{};

  BaseFont font_;
  FontMetrics metrics_;
  int line_height_ = 1;
  int stamp_width_ = 0;  // stamp column width in the measuring canvas

  int width_ = kDefaultWidth;
  int height_ = kDefaultHeight;
  bool visible_ = true;
  int last_real_width_ = kDefaultWidth;
  bool wrapped_narrow_ = false;
  int rows_width_ = 0;  // the width every stored row was wrapped to; -1 when they differ

  ScrollBarState scroll_;

  TextSelection sel_;
  bool selecting_ = false;
  bool moved_ = false;
  int down_x_ = 0, down_y_ = 0;
  CursorShape cursor_ = CursorShape::kArrow;

  std::shared_ptr<const LinkPrefixTable> links_;
  std::function<std::string()> stamp_source_;
  std::string work_;   // the line being added, after link marking
  std::string stamp_;  // the stamp of the line being added
};

}  // namespace torva::display
