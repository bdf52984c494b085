/*
 * Keeps a bounded log of text lines as word-wrapped rows and serves it as a scrolling view that
 * paints, hit-tests, selects, copies and prints them. Each added line gets a stamp, has link
 * prefixes marked with link codes in MarkLinks, and is wrapped by WrapInto into one first row
 * (stamp, optional lead byte, text) plus continuation rows that start with the continuation byte.
 * SplitRow takes rows apart again for painting, hit testing and copying, and StateAtRow and
 * PaintRows replay the formatting codes of a row's earlier rows so a continuation row starts in
 * the right state. The scroll position and range are kept in pixels (rows times line height), and
 * every change to rows or geometry must be followed by clamping, a scroll-bar notice and
 * invalidation through the host. Rows wrapped while the view had no real width are re-wrapped once
 * it gets one.
 */
#include "display/text_scroller.h"

#include <algorithm>

#include "display/format_codes.h"
#include "text/ascii_case.h"

namespace torva::display {
namespace {

// Left padding in pixels of the text when the stamp column is off, and of the stamp text when it
// is on.
constexpr int kTextLeft = 4;
constexpr Rgb kLightGrey{192, 192, 192};
constexpr Rgb kRuleColor{128, 128, 128};
// Put in place of a missing stamp when a row must become the first row of a line.
constexpr std::string_view kBlankStamp = "\x16     ";
// Measured to size the stamp column, so every "HH:MM" stamp fits it.
constexpr std::string_view kStampSample = "00:00";

// A host whose calls do nothing; used when none is given so host_ is never null.
class NullHost final : public ScrollerHost {};
NullHost g_null_host;

// Division that rounds down for negative a (b must be positive): FloorDiv(-1, 16) gives -((1 + 15)
// / 16) = -1, where -1 / 16 gives 0, so a y just above the view maps to row -1, not row 0.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Codes that toggle; every other byte below 32 (except 3) acts as highlight.
constexpr char NormalizeToggle(char c) {
  // Every code that is not listed shares the kHilite bit, so stray codes switch highlight on and
  // off in pairs.
  switch (c) {
    case code::kBold:
    case code::kEndRun:
    case code::kHilite:
    case code::kLink:
    case code::kFixedPitch:
    case code::kSymbol:
    case code::kItalic:
    case code::kBubble:
    case code::kUnderline: return c;
    default: return code::kHilite;
  }
}

// Calls on_text for each run of printable bytes and on_code for each code (byte 3 with
// its parameter).
template <class OnText, class OnCode>
void ScanRuns(std::string_view s, OnText&& on_text, OnCode&& on_code) {
  // i always lands at the start of a text run or a code byte; a code's parameter bytes are
  // consumed with it, so they never reach on_text.
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && !IsCodeByte(s[j])) ++j;
    if (j > i) on_text(s.substr(i, j - i));
    if (j == s.size()) break;
    // Only the colour code carries a parameter; its length comes from ColorParamLength starting
    // just after the code byte.
    std::size_t param_len = s[j] == code::kColor ? ColorParamLength(s, j + 1) : 0;
    on_code(s[j], s.substr(j + 1, param_len));
    i = j + 1 + param_len;
  }
}

// Lead bytes after which link prefixes may be marked; lines starting with any other lead byte get
// no link codes.
bool MarkingAllowedAfter(char c) {
  switch (c) {
    case kNotice:
    case kMedia:
    case kAction:
    case kInformation:
    case kNormalText:
    case code::kContinuation:
    case '-': return true;
    default: return false;
  }
}

// An empty string is not digits, so an empty colour field keeps its default.
bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// Expects digits only; callers check IsDigits first.
int ParseSmall(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// A row split into its parts.
struct RowParts {
  bool continuation = false;
  bool stamped = false;
  std::string_view stamp;  // "HH:MM"
  int category = -1;       // the category byte when present (0..20)
  std::string_view body;
};

// A continuation row returns at once, so its body may begin with any byte, including one that
// looks like a category.
RowParts SplitRow(std::string_view row) {
  RowParts p;
  if (!row.empty() && row[0] == code::kContinuation) {
    p.continuation = true;
    p.body = row.substr(1);
    return p;
  }
  if (!row.empty() && row[0] == code::kStamp) {
    p.stamped = true;
    // The stamp is the kStampLength - 1 bytes after the stamp code; a shorter row gives a shorter
    // view.
    p.stamp = row.substr(1, kStampLength - 1);
    row.remove_prefix(std::min(row.size(), kStampLength));
  }
  // The cast keeps bytes of 128 and above from being read as categories.
  if (!row.empty() && static_cast<unsigned char>(row[0]) <= kNormalText) {
    p.category = row[0];
    row.remove_prefix(1);
  } else if (!row.empty() && row[0] == code::kContinuation) {
    row.remove_prefix(1);
  }
  p.body = row;
  return p;
}

}  // namespace

// Toggle state of the codes and the font they select.
struct TextScroller::TextState {
  // One bit per code byte value; code bytes sit below 32, so each has its own bit.
  std::uint32_t on = 0;  // bit per code byte
  FontSpec font;

  void Reset(std::uint8_t base_style) {
    on = 0;
    font = FontSpec{FontRole::kNormal, base_style};
  }
  bool IsOn(char c) const { return (on >> static_cast<unsigned>(c)) & 1u; }

  // Toggles a (normalised) code; returns true when it turned on.
  bool Toggle(char c) {
    // Toggling flips the bit whatever its state, so a second occurrence of a code turns it off
    // again.
    const std::uint32_t bit = 1u << static_cast<unsigned>(c);
    const bool turning_on = !(on & bit);
    on ^= bit;
    std::uint8_t style = 0;
    switch (c) {
      case code::kBold: style = kStyleBold; break;
      case code::kItalic: style = kStyleItalic; break;
      case code::kLink:
      case code::kUnderline: style = kStyleUnderline; break;
      case code::kFixedPitch: font.role = turning_on ? FontRole::kFixedPitch : FontRole::kNormal; break;
      case code::kSymbol: font.role = turning_on ? FontRole::kSymbol : FontRole::kNormal; break;
      default: break;
    }
    // Only the style bit of this code changes; the styles set by other codes stay as they are.
    if (turning_on)
      font.style |= style;
    else
      font.style &= static_cast<std::uint8_t>(~style);
    return turning_on;
  }

  // Measuring follows the font codes only; byte 3 and its parameter measure as nothing.
  void ApplyMeasureCode(char c) {
    if (c != code::kColor) Toggle(NormalizeToggle(c));
  }
};

// Adds the current colours, plus the colour each code saved when it turned on, indexed by code
// byte, for restoring when it turns off.
struct TextScroller::PaintState : TextScroller::TextState {
  Rgb fg{}, bg{};
  Rgb saved[32]{};
};

// Where a row's text starts and which state it starts in; built by LayoutRow for hit testing and
// selection, matching where PaintRows draws.
struct TextScroller::RowLayout {
  RowParts parts;
  std::string_view prefix;  // category text prefix put in front of the text
  int text_x = kTextLeft;
  TextState start;
};

// host_ is set before SetColorScheme because that calls InvalidateAll; the measuring canvas gets
// the font before metrics, line height and stamp width are read from it.
TextScroller::TextScroller(Canvas& measure, ScrollerHost* host)
    : measure_(measure),
      host_(host ? host : &g_null_host),
      links_(std::make_shared<LinkPrefixTable>(LinkPrefixTable::Defaults())) {
  SetColorScheme(ColorScheme::Default());
  measure_.SetBaseFont(font_);
  metrics_ = measure_.Metrics(FontSpec{FontRole::kNormal, font_.style});
  line_height_ = std::max(1, metrics_.char_height + metrics_.internal_leading + metrics_.external_leading);
  stamp_width_ = StampColumnWidth(measure_);
  // A fixed step until SetTextFont sets the step to one line height.
  scroll_.increment = 8;
}

// ---- geometry -------------------------------------------------------------------------

int TextScroller::ClientWidth() const {
  // Less the scroll bar and, for a single border, 2 pixels on each side; never below 0.
  return std::max(0, width_ - kScrollBarWidth - 2 * (border_ == BorderStyle::kSingle ? 2 : 0));
}
int TextScroller::ClientHeight() const { return std::max(0, height_ - 2 * (border_ == BorderStyle::kSingle ? 2 : 0)); }
// Largest scroll position in pixels: content height minus view height, and 0 when the content
// fits.
int TextScroller::MaxPosition() const { return std::max(0, scroll_.range - ClientHeight()); }

// A hidden view, or one narrower than kMinWrapWidth, is not wrapped against its own width.
bool TextScroller::HasRealWidth() const { return visible_ && width_ >= kMinWrapWidth; }
// Falls back to the last real width, never less than kMinWrapWidth; the scroll bar and borders are
// taken off later by Reserve.
int TextScroller::WrapWidth() const { return HasRealWidth() ? width_ : std::max(last_real_width_, kMinWrapWidth); }

void TextScroller::SetBounds(int width, int height) {
  // A view at its end stays there whatever the new height.
  const bool at_end = scroll_.position >= MaxPosition();
  width_ = width;
  height_ = height;
  if (HasRealWidth()) last_real_width_ = width_;
  // E.g. range 800, height 200 → at end with position 600; at height 300 the end becomes 500 and
  // the view follows it.
  if (at_end) scroll_.position = MaxPosition();
  ClampPosition();
  NotifyScrollBar();
  host_->InvalidateAll();
  if (OnResize) OnResize(*this);
  // Rows wrapped at a fallback width are re-wrapped once a real width exists, keeping the view's
  // place.
  if (wrapped_narrow_ && HasRealWidth()) RewrapInPlace();
}

void TextScroller::SetVisible(bool visible) {
  visible_ = visible;
  if (wrapped_narrow_ && HasRealWidth()) RewrapInPlace();
}

// rows_width_ holds -1 once rows of different widths are mixed, which never equals a wrap width.
bool TextScroller::NeedsRewrap() const { return TextCount() > 0 && HasRealWidth() && rows_width_ != WrapWidth(); }

void TextScroller::SetBorderStyle(BorderStyle b) {
  border_ = b;
  ClampPosition();
  host_->InvalidateAll();
}

// Clamps into 0..MaxPosition, so a position beyond a shrunk range snaps back.
void TextScroller::ClampPosition() { scroll_.position = std::clamp(scroll_.position, 0, MaxPosition()); }

void TextScroller::NotifyScrollBar() { host_->ScrollBarChanged(scroll_.range, scroll_.position, ClientHeight()); }

// The host is asked to move the contents by old minus new: from 100 to 60 moves them down 40
// pixels.
void TextScroller::SetScrollPosition(int position) {
  const int old = scroll_.position;
  scroll_.position = position;
  ClampPosition();
  if (scroll_.position == old) return;
  host_->ScrollContents(old - scroll_.position);
  host_->InvalidateAll();
  NotifyScrollBar();
}

void TextScroller::ScrollToEnd() { SetScrollPosition(MaxPosition()); }

// ---- appearance -----------------------------------------------------------------------

int TextScroller::StampColumnWidth(Canvas& c) const {
  // Stamp sample width plus 9 pixels of padding.
  return c.TextWidth(FontSpec{FontRole::kNormal, font_.style}, kStampSample) + 9;
}

// Changes the font and rebuilds every metric that depends on it; the rows keep their current
// wrapping.
void TextScroller::SetTextFont(const BaseFont& font) {
  font_ = font;
  measure_.SetBaseFont(font_);
  metrics_ = measure_.Metrics(FontSpec{FontRole::kNormal, font_.style});
  line_height_ = std::max(1, metrics_.char_height + metrics_.internal_leading);
  stamp_width_ = StampColumnWidth(measure_);
  scroll_.range = TextCount() * line_height_;
  // An empty view would get position -1 line: clamp.
  scroll_.position = (TextCount() - 1) * line_height_;
  ClampPosition();
  scroll_.increment = line_height_;
  NotifyScrollBar();
  host_->InvalidateAll();
}

void TextScroller::SetShowTags(bool on) {
  if (on == show_tags_) return;
  show_tags_ = on;
  host_->InvalidateAll();
}

void TextScroller::SetUseTimeStamps(bool on) {
  use_stamps_ = on;
  host_->InvalidateAll();
}

void TextScroller::SetColorScheme(const ColorScheme& scheme) {
  scheme_ = scheme;
  // Out-of-range settings fall back to defaults instead of indexing past the tables later.
  if (scheme_.color_mode < 0 || scheme_.color_mode >= kColorModeCount) scheme_.color_mode = kShowColorCodes;
  for (int& s : scheme_.tag_style)
    if (s < 0 || s >= kTagStyleCount) s = 0;
  bg_ = ResolveColor(scheme_.background);
  // Categories and attributes are numbered from 1, so index 0 of these tables is not filled here.
  for (int n = 1; n <= kCategoryCount; ++n) category_rgb_[n] = ResolveColor(scheme_.category[n]);
  for (int n = 1; n <= kAttributeCount; ++n) attribute_rgb_[n] = ResolveColor(scheme_.attribute[n]);
  host_->InvalidateAll();
}

void TextScroller::SetLinkPrefixes(std::shared_ptr<const LinkPrefixTable> table) {
  // A null table becomes an empty one, so links_ is never null.
  links_ = table ? std::move(table) : std::make_shared<LinkPrefixTable>();
}

// ---- adding lines ---------------------------------------------------------------------

int TextScroller::AddLine(std::string_view line) { return AddLineImpl(line, false); }

// Wraps one line into rows; when rewrapping, the line already carries its stamp in its first
// kStampLength bytes and the caller fixes range and position after all lines.
int TextScroller::AddLineImpl(std::string_view line, bool rewrapping) {
  std::string_view body = line;
  if (rewrapping) {
    stamp_.assign(line.substr(0, kStampLength));
    body.remove_prefix(std::min(body.size(), kStampLength));
  } else {
    // A new line takes its stamp from stamp_source_ when one is set, else from CurrentStamp.
    stamp_ = stamp_source_ ? stamp_source_() : CurrentStamp();
  }
  // The stamp is padded with spaces or cut to exactly kStampLength, and its first byte is forced
  // to the stamp code, so SplitRow can find it.
  stamp_.resize(kStampLength, ' ');
  stamp_[0] = code::kStamp;
  // MarkLinks fills work_, which WrapInto then wraps as the body.
  MarkLinks(body);

  // Read before rows are added, so a view at its end follows the new text.
  const bool at_end = scroll_.position >= scroll_.range - ClientHeight();
  const int old_position = scroll_.position;
  // Records that the rows were wrapped at a fallback width, so SetBounds or SetVisible can re-wrap
  // them later.
  if (!HasRealWidth()) wrapped_narrow_ = true;
  // Stays the wrap width while every row shares it; a line wrapped at another width sets -1, so
  // NeedsRewrap reports a mismatch.
  if (!rewrapping) rows_width_ = rows_.Empty() || rows_width_ == WrapWidth() ? WrapWidth() : -1;
  const int added = WrapInto(stamp_, work_);
  // After each add the buffer keeps at most max_rows_ - 1 rows, dropping the oldest first.
  const int dropped = TrimToBound(static_cast<std::size_t>(max_rows_ - 1));
  if (rewrapping) return added;

  const int lh = line_height_;
  scroll_.range = TextCount() * lh;
  // A view not at its end keeps showing the same rows: its position goes up by the height of the
  // dropped rows.
  scroll_.position = at_end ? MaxPosition() : old_position - dropped * lh;
  ClampPosition();
  // Content of an old row moves by its index change and the position change.
  const int shift = old_position - scroll_.position - dropped * lh;
  if (shift != 0) host_->ScrollContents(shift);
  // Only the rows just added need repainting; older rows were moved by ScrollContents.
  InvalidateRows(TextCount() - added, TextCount() - 1);
  NotifyScrollBar();
  return added;
}

// Removes any link codes past the first byte, then wraps each prefix that starts a word, with the
// word running up to the next space, in a pair of link codes.
void TextScroller::MarkLinks(std::string_view body) {
  work_.clear();
  if (!body.empty()) work_.push_back(body[0]);
  for (std::size_t i = 1; i < body.size(); ++i)
    if (body[i] != code::kLink) work_.push_back(body[i]);

  // The lead byte was copied whole; when it does not allow marking, the line keeps no link codes
  // at all.
  if (!work_.empty() && !MarkingAllowedAfter(work_[0])) return;
  for (const auto& entry : links_->Entries()) {
    const std::string& prefix = entry.prefix;
    if (prefix.empty()) continue;
    std::size_t from = 0;
    while (true) {
      const std::size_t p = work_.find(prefix, from);
      if (p == std::string::npos) break;
      // At index 1 a prefix counts only when it follows a lead byte that allows marking.
      const bool counts = p == 0 || work_[p - 1] == ' ' || (p == 1 && MarkingAllowedAfter(work_[0]));
      if (!counts) break;
      std::size_t end = work_.find(' ', p);
      if (end == std::string::npos) end = work_.size();
      // The closing code goes in first so p stays valid; the opening code then moves the word end
      // by one, and end + 2 resumes just past the closing code.
      work_.insert(end, 1, code::kLink);
      work_.insert(p, 1, code::kLink);
      from = end + 2;
    }
  }
}

// Pixels of the wrap width not given to text: scroll bar, borders, 8 pixels of padding, the stamp
// column when shown, and tag room for any lead byte other than normal text or continuation.
int TextScroller::Reserve(bool has_lead, char lead) const {
  int r = kScrollBarWidth + 2 * (border_ == BorderStyle::kSingle ? 2 : 0) + 8;
  if (use_stamps_) r += stamp_width_;
  if (has_lead && lead != kNormalText && lead != code::kContinuation) r += kTagRoom;
  return r;
}

// Sums the widths of the text runs in the font the codes select; st is advanced so the caller can
// go on from the span's end state.
int TextScroller::MeasureSpan(std::string_view span, TextState& st) const {
  int w = 0;
  ScanRuns(
      span, [&](std::string_view run) { w += measure_.TextWidth(st.font, run); },
      [&](char c, std::string_view) { st.ApplyMeasureCode(c); });
  return w;
}

// Greedy wrap: each row takes words while their width stays below the row's space, and returns how
// many rows were appended.
int TextScroller::WrapInto(std::string_view stamp, std::string_view body) {
  const bool has_lead = !body.empty() && IsCodeByte(body[0]);
  const char first_lead = has_lead ? body[0] : 0;
  const std::string_view text = has_lead ? body.substr(1) : body;
  const int wrap_width = WrapWidth();
  const std::size_t n = text.size();

  TextState st;
  st.Reset(font_.style);
  std::size_t pos = 0;
  int rows = 0;
  do {
    const bool first = rows == 0;
    // Rows after the first reserve as continuation rows, so they get no tag room.
    const int space = wrap_width - (first ? Reserve(has_lead, first_lead) : Reserve(true, code::kContinuation));
    int acc = 0;
    int words = 0;
    std::size_t end = pos;
    while (end < n) {
      std::size_t word_end = end;
      while (word_end < n && text[word_end] == ' ') ++word_end;
      while (word_end < n && text[word_end] != ' ') ++word_end;
      const std::string_view word = text.substr(end, word_end - end);
      // Measured on a copy, so the state moves on only when the word is taken.
      TextState after = st;
      const int w = MeasureSpan(word, after);
      if (acc + w < space) {
        acc += w;
        st = after;
        end = word_end;
        ++words;
        continue;
      }
      // A row that already holds two words breaks before the word; with fewer, the word is split
      // so a long word fills the rest of the row.
      if (words >= 2) break;
      // Split the word between characters (a Thai letter keeps its marks).
      std::size_t k = end;
      bool any = false;
      while (k < n && k < word_end) {
        // Codes inside a split word take no width but still change the font of the characters
        // after them.
        if (IsCodeByte(text[k])) {
          const std::size_t param = text[k] == code::kColor ? ColorParamLength(text, k + 1) : 0;
          st.ApplyMeasureCode(text[k]);
          k += 1 + param;
          continue;
        }
        // CharEnd bounds one character, which can span several bytes; it is kept inside the word.
        const std::size_t ce = std::min(CharEnd(text, k), word_end);
        const int cw = measure_.TextWidth(st.font, text.substr(k, ce - k));
        if (acc + cw >= space) break;
        acc += cw;
        k = ce;
        any = true;
      }
      if (!any && end == pos) {
        // Not one character fits an empty row: take the word whole so the text advances.
        st = after;
        k = word_end;
      }
      end = k;
      break;
    }
    // The row is appended as it is built, so rows_ holds every row made so far even if a later
    // trim drops some.
    std::string& row = rows_.PushBack();
    if (first) {
      row.reserve(stamp.size() + 1 + (end - pos));
      row.append(stamp);
      if (has_lead) row.push_back(first_lead);
    } else {
      row.reserve(1 + (end - pos));
      row.push_back(code::kContinuation);
    }
    row.append(text.substr(pos, end - pos));
    ++rows;
    pos = end;
  } while (pos < n);
  return rows;
}

// Drops the oldest rows until at most `bound` remain and returns how many went.
int TextScroller::TrimToBound(std::size_t bound) {
  int dropped = 0;
  while (rows_.Size() > bound && !rows_.Empty()) {
    rows_.PopFront();
    ++dropped;
  }
  if (dropped > 0) {
    // The orphan row is fixed before selection indexes are shifted.
    PromoteOrphanRow();
    RowsDropped(dropped);
  }
  return dropped;
}

// A continuation row whose first row was dropped becomes a first row with a blank stamp,
// so painting, copying and re-wrapping always start a line at a first row.
void TextScroller::PromoteOrphanRow() {
  if (rows_.Empty()) return;
  std::string& row = rows_.Front();
  if (row.empty() || row[0] != code::kContinuation) return;
  // The one continuation byte gives way to the blank stamp, so the row reads as a stamped first
  // row.
  row.replace(0, 1, kBlankStamp);
}

// Every time more than max_rows_ rows have been dropped since the last compaction, rows_ is
// compacted to max_rows_ + 1 and the count restarts.
void TextScroller::RowsDropped(int dropped) {
  rows_dropped_ += dropped;
  if (rows_dropped_ > max_rows_) {
    rows_dropped_ = 0;
    rows_.Compact(static_cast<std::size_t>(max_rows_) + 1);
  }
  if (sel_.Active()) {
    // The selection's first row was among the dropped rows.
    if (sel_.start_row < dropped) {
      // The selected text is gone: never let the selection slide onto other text.
      ClearSelection();
      selecting_ = false;
    } else {
      // Dropped rows were at the front, so the selection keeps its text by moving up as many rows.
      sel_.start_row -= dropped;
      sel_.end_row -= dropped;
    }
  }
}

// Turns rows into view pixels and clips to the client area; e.g. lh 16, position 32, rows 3 to 4
// give top 16 and bottom 48.
void TextScroller::InvalidateRows(int from, int to) {
  if (from > to) std::swap(from, to);
  Rect r{0, from * line_height_ - scroll_.position, ClientWidth(), (to + 1) * line_height_ - scroll_.position};
  r.top = std::max(r.top, 0);
  r.bottom = std::min(r.bottom, ClientHeight());
  if (!r.Empty()) host_->Invalidate(r);
}

// Empties the buffer and resets the wrap width, drop count, selection and scrolling.
void TextScroller::Clear() {
  rows_.Clear();
  rows_width_ = 0;
  rows_dropped_ = 0;
  ClearSelection();
  selecting_ = false;
  scroll_.range = 0;
  scroll_.position = 0;
  NotifyScrollBar();
  host_->InvalidateAll();
}

// The selection is cleared even when the limit does not change.
void TextScroller::SetMaxLines(int n) {
  n = std::clamp(n, kMinMaxLines, kMaxMaxLines);
  selecting_ = false;
  ClearSelection();
  if (n == max_rows_) return;
  max_rows_ = n;
  // Trims to n here, where AddLineImpl trims to max_rows_ - 1.
  TrimToBound(static_cast<std::size_t>(n));
  scroll_.range = TextCount() * line_height_;
  ClampPosition();
  NotifyScrollBar();
  host_->InvalidateAll();
}

void TextScroller::Rewrap() { RewrapLines(false); }
void TextScroller::RewrapInPlace() { RewrapLines(true); }

// Joins rows back into lines, re-adds each through AddLineImpl at the current width, and places
// the view again; nothing happens without a real width.
void TextScroller::RewrapLines(bool keep_position) {
  if (!HasRealWidth()) return;
  const int lh = line_height_;
  const bool at_end = scroll_.position >= MaxPosition();
  // The view's top row as a place in its logical line: the line and the byte offset of the
  // row's text in it.
  const int top_row = scroll_.position / lh;
  const int into_row = scroll_.position % lh;
  std::size_t anchor_line = 0, anchor_offset = 0;
  std::vector<std::string> lines;
  lines.reserve(rows_.Size());
  for (std::size_t i = 0; i < rows_.Size(); ++i) {
    std::string_view row = rows_[i];
    const bool top = static_cast<int>(i) == top_row;
    if (!row.empty() && row[0] == code::kContinuation && !lines.empty()) {
      // The offset is the length of the joined line so far, stamp included, which is where this
      // row's text will begin.
      if (top) anchor_line = lines.size() - 1, anchor_offset = lines.back().size();
      lines.back().append(row.substr(1));
      continue;
    }
    if (top) anchor_line = lines.size(), anchor_offset = 0;
    // Rows with a whole stamp are kept as they are; any other row gets the blank stamp, and an
    // empty one gets "-" as its text.
    if (!row.empty() && row[0] == code::kStamp && row.size() >= kStampLength) {
      lines.emplace_back(row);
    } else {
      if (!row.empty() && row[0] == code::kContinuation) row.remove_prefix(1);
      lines.emplace_back(kBlankStamp);
      lines.back().append(row.empty() ? std::string_view("-") : row);
    }
  }
  rows_.Clear();
  selecting_ = false;
  ClearSelection();
  int anchor_row = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::size_t before = rows_.Size();
    const int added = AddLineImpl(lines[k], true);
    // Rows this add trimmed from the front; an anchor already found moves up by as many and may go
    // below 0.
    const int dropped = static_cast<int>(before + static_cast<std::size_t>(added) - rows_.Size());
    anchor_row -= dropped;
    if (k != anchor_line) continue;
    // The row of the new wrapping that holds the anchor's byte.
    int row = static_cast<int>(rows_.Size()) - added;
    std::size_t consumed = rows_[static_cast<std::size_t>(row)].size();
    while (row + 1 < static_cast<int>(rows_.Size()) && consumed <= anchor_offset) {
      ++row;
      consumed += rows_[static_cast<std::size_t>(row)].size() - 1;
    }
    anchor_row = row;
  }
  wrapped_narrow_ = false;
  rows_width_ = WrapWidth();
  scroll_.range = TextCount() * lh;
  if (!keep_position || at_end)
    scroll_.position = MaxPosition();
  else
    scroll_.position = anchor_row < 0 ? 0 : anchor_row * lh + into_row;
  ClampPosition();
  NotifyScrollBar();
  host_->InvalidateAll();
}

// ---- hit testing ----------------------------------------------------------------------

int TextScroller::RowAtY(int y) const { return FloorDiv(y + scroll_.position, line_height_); }

// Walks back to the first row of the row's line, then replays the codes of the rows before it to
// get the toggle state the row starts in.
TextScroller::TextState TextScroller::StateAtRow(int row) const {
  int first = row;
  while (first > 0 && !rows_[static_cast<std::size_t>(first)].empty() &&
         rows_[static_cast<std::size_t>(first)][0] == code::kContinuation)
    --first;
  TextState st;
  st.Reset(font_.style);
  for (int r = first; r < row; ++r)
    ScanRuns(
        SplitRow(Text(r)).body, [](std::string_view) {}, [&](char c, std::string_view) { st.ApplyMeasureCode(c); });
  st.font.role = FontRole::kNormal;  // every row's text starts in the base face
  return st;
}

// text_x follows PaintRows: after the stamp column plus 5 pixels, or at kTextLeft, then past the
// tag room when a tag is drawn.
TextScroller::RowLayout TextScroller::LayoutRow(int row, int stamp_w) const {
  RowLayout l;
  l.parts = SplitRow(Text(row));
  l.text_x = use_stamps_ ? stamp_w + 5 : kTextLeft;
  const int cat = l.parts.category;
  if (IsCategory(cat)) {
    // Tags are only drawn for tagged categories and when a line is taller than 9 pixels.
    if (show_tags_ && cat <= kTaggedCategoryCount && line_height_ > 9) l.text_x += kTagRoom;
    // With tags hidden, the category's text prefix is shown in front of the body and counts as
    // characters.
    if (!show_tags_) l.prefix = CategoryAt(cat).text_prefix;
  }
  l.start = StateAtRow(row);
  return l;
}

namespace {
// Walks the printable characters of a row's text (the prefix, then the body with its
// codes applied to the measuring state) as the painter lays them out. f(index, left,
// right) returns false to stop; the result is x where the walk stopped.
template <class State, class F>
int WalkChars(Canvas& c, State st, std::string_view prefix, std::string_view body, int x, F&& f) {
  // Characters are numbered from 1; codes are applied only in the body, as the prefix holds plain
  // text.
  int index = 0;
  for (int part = 0; part < 2; ++part) {
    const std::string_view s = part == 0 ? prefix : body;
    const bool codes = part == 1;
    std::size_t i = 0;
    while (i < s.size()) {
      if (codes && IsCodeByte(s[i])) {
        st.ApplyMeasureCode(s[i]);
        i += 1 + (s[i] == code::kColor ? ColorParamLength(s, i + 1) : 0);
        continue;
      }
      const std::size_t e = CharEnd(s, i);
      const int w = c.TextWidth(st.font, s.substr(i, e - i));
      // Stops with x at the left edge of the character that was refused.
      if (!f(++index, x, x + w)) return x;
      x += w;
      i = e;
    }
  }
  return x;
}
}  // namespace

// Gives the 1-based index of the character under x by counting the characters whose right edge is
// at or before x; e.g. 6-pixel characters from text_x 20 and x 27 give 2.
int TextScroller::CharIndexIn(Canvas& c, const RowLayout& l, int x) const {
  if (x < l.text_x) return 1;
  int wholly_left = 0;
  WalkChars(c, l.start, l.prefix, l.parts.body, l.text_x, [&](int, int, int right) {
    if (right > x) return false;
    ++wholly_left;
    return true;
  });
  return 1 + wholly_left;
}

// Left edge of character k; for a k past the text it returns the x where the text ends.
int TextScroller::CharLeftX(Canvas& c, const RowLayout& l, int k) const {
  return WalkChars(c, l.start, l.prefix, l.parts.body, l.text_x, [&](int index, int, int) { return index < k; });
}

// Rows out of range and clicks in the stamp column give character 1.
int TextScroller::CharIndexAt(int x, int row) const {
  if (row < 0 || row >= TextCount()) return 1;
  if (use_stamps_ && x < stamp_width_) return 1;
  return CharIndexIn(measure_, LayoutRow(row, stamp_width_), x);
}

// Finds the character under the point in the row's text with codes removed and returns the
// space-delimited word around it; it is empty on a space, past the text or outside the rows.
std::string TextScroller::WordAt(int x, int y) const {
  const int row = RowAtY(y);
  if (row < 0 || row >= TextCount()) return {};
  if (use_stamps_ && x < stamp_width_) return {};
  const RowLayout l = LayoutRow(row, stamp_width_);
  if (x < l.text_x) return {};
  const int k = CharIndexIn(measure_, l, x);

  // The row's printable text, and where its k-th character starts.
  std::string plain(l.prefix);
  ScanRuns(
      l.parts.body, [&](std::string_view run) { plain.append(run); }, [](char, std::string_view) {});
  std::size_t at = 0;
  // Steps over k - 1 characters: for k = 3, two CharEnd steps.
  for (int i = 1; i < k && at < plain.size(); ++i) at = CharEnd(plain, at);
  if (at >= plain.size() || plain[at] == ' ') return {};
  std::size_t b = plain.rfind(' ', at);
  b = b == std::string::npos ? 0 : b + 1;
  std::size_t e = plain.find(' ', at);
  if (e == std::string::npos) e = plain.size();
  return plain.substr(b, e - b);
}

// ---- selection ------------------------------------------------------------------------

void TextScroller::ClearSelection() {
  // Repaints the rows the old selection covered before it is reset.
  if (sel_.Active()) InvalidateRows(sel_.start_row, sel_.end_row);
  sel_ = TextSelection{};
}

// Starts an empty selection at the pressed character: end_char one below start_char selects
// nothing until the mouse moves.
void TextScroller::MouseDown(int x, int y) {
  ClearSelection();
  selecting_ = false;
  moved_ = false;
  if (TextCount() == 0) return;
  const int row = RowAtY(y);
  // A press above the first row starts no selection; one below the last row is clamped to the last
  // row.
  if (row < 0) return;
  sel_.start_row = sel_.end_row = std::min(row, TextCount() - 1);
  sel_.start_char = CharIndexAt(x, sel_.start_row);
  sel_.end_char = sel_.start_char - 1;
  selecting_ = true;
  down_x_ = x;
  down_y_ = y;
}

// Without a selection in progress it only sets the cursor: a hand over a word that matches a link
// prefix, else an arrow.
void TextScroller::MouseMove(int x, int y) {
  if (!selecting_) {
    const std::string word = WordAt(x, y);
    const CursorShape want = !word.empty() && links_->MatchWord(word) ? CursorShape::kHand : CursorShape::kArrow;
    if (want != cursor_) {
      cursor_ = want;
      host_->SetCursor(cursor_);
    }
    return;
  }
  if (x != down_x_ || y != down_y_) moved_ = true;
  if (cursor_ != CursorShape::kIBeam) {
    cursor_ = CursorShape::kIBeam;
    host_->SetCursor(cursor_);
  }
  const int old_end = sel_.end_row;
  // The end row never goes above the start row, so a selection only grows downwards.
  sel_.end_row = std::clamp(RowAtY(y), sel_.start_row, TextCount() - 1);
  sel_.end_char = CharIndexAt(x, sel_.end_row);
  // On the start row the end cannot go before the start character.
  if (sel_.end_row == sel_.start_row) sel_.end_char = std::max(sel_.end_char, sel_.start_char);
  // Covers the rows between the old and new end, whichever way the end moved.
  InvalidateRows(old_end, sel_.end_row);
}

// Ends a selection; with Ctrl held it returns at once and the selection stays as it is.
void TextScroller::MouseUp(int x, int y, unsigned modifiers) {
  if (!selecting_) return;
  selecting_ = false;
  if (modifiers & kModCtrl) return;
  // The hand stays only if no move arrived while selecting, since a move sets the I-beam.
  if (cursor_ == CursorShape::kHand) {
    host_->SetCursor(CursorShape::kHourglass);
    std::string word = WordAt(x, y);
    if (const LinkPrefix* match = word.empty() ? nullptr : links_->MatchWord(word); match && OnURLClick) {
      const std::vector<std::string> commands = match->commands;  // the handler gets its own copy
      OnURLClick(*this, word, commands.empty() ? nullptr : &commands);
    }
    cursor_ = CursorShape::kArrow;
    host_->SetCursor(cursor_);
  }
  // A click that never moved selects nothing and leaves the clipboard alone.
  if (moved_) {
    const std::string text = SelectionText();
    if (!text.empty()) host_->SetClipboardText(text);
  }
  ClearSelection();
}

namespace {
// Whether `text` ends in a colour code whose parameter the first byte of `next` would
// lengthen: a mark between them that is left out of copied text must then stay, or the
// copy would read a shown digit or comma as part of the colour.
bool SeparatesColorParameter(std::string_view text, std::string_view next) {
  // Finds the last colour code in `text` and checks that its parameter runs to the end of `text`.
  const std::size_t color = text.rfind(code::kColor);
  if (color == std::string_view::npos || next.empty() || ColorParamLength(text, color + 1) != text.size() - color - 1)
    return false;
  std::string joined(text.substr(color));
  // If the parameter read with next's first byte grows by that byte, the mark between them has to
  // stay.
  joined += next.front();
  return ColorParamLength(joined, 1) == joined.size() - 1;
}

// Byte offset just after `chars` printable characters of s (byte 3 and its parameter
// count as nothing), moved past any codes that follow.
std::size_t CutPoint(std::string_view s, int chars) {
  std::size_t i = 0;
  int counted = 0;
  while (i < s.size()) {
    if (IsCodeByte(s[i])) {
      i += 1 + (s[i] == code::kColor ? ColorParamLength(s, i + 1) : 0);
      continue;
    }
    // Checked after codes are skipped, so codes just past the last counted character fall before
    // the cut; with chars 0 the cut lands after any leading codes.
    if (counted >= chars) break;
    i = CharEnd(s, i);
    ++counted;
  }
  return i;
}
}  // namespace

// Builds the selected rows as text: stamps are left out, the category prefix is put in when tags
// are hidden, highlight and link marks are dropped, and other codes are kept.
std::string TextScroller::SelectionText() const {
  if (!sel_.Active() || TextCount() == 0) return {};
  std::string out;
  const int last = std::min(sel_.end_row, TextCount() - 1);
  for (int r = sel_.start_row; r <= last; ++r) {
    const RowParts p = SplitRow(Text(r));
    std::string line;
    if (!show_tags_ && IsCategory(p.category)) line.append(CategoryAt(p.category).text_prefix);
    for (std::size_t i = 0; i < p.body.size(); ++i) {
      const char c = p.body[i];
      if ((c == code::kHilite || c == code::kLink) && !SeparatesColorParameter(line, p.body.substr(i + 1))) continue;
      line.push_back(c);
    }
    // end_char counts prefix characters too, as CharIndexIn does, so the cut matches what the user
    // pointed at.
    std::size_t end = r == sel_.end_row ? CutPoint(line, sel_.end_char) : line.size();
    // start_char is 1-based, so the cut falls after start_char - 1 characters.
    std::size_t begin = r == sel_.start_row ? CutPoint(line, sel_.start_char - 1) : 0;
    if (begin < end) out.append(line, begin, end - begin);
    out.append("\r\n");
  }
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n')) out.pop_back();
  return out;
}

// ---- painting -------------------------------------------------------------------------

void TextScroller::Paint(Canvas& c, const Rect& clip) {
  // Draws the stamp column rule and the 4-pixel gap after it over the clip's height, then the rows
  // the clip touches, then fills any space below them.
  c.SetBaseFont(font_);
  const int stamp_w = StampColumnWidth(c);
  if (use_stamps_) {
    c.DrawVLine(stamp_w, clip.top, clip.bottom, kRuleColor);
    c.FillRect(Rect{stamp_w + 1, clip.top, stamp_w + 5, clip.bottom}, bg_);
  }
  const int lh = line_height_;
  int painted_bottom = clip.top;
  if (TextCount() > 0) {
    // E.g. position 40, clip top 0, lh 16: the first row is 2.
    const int first = std::max(0, FloorDiv(scroll_.position + clip.top, lh));
    // One row more than the clip's bottom row is included, limited to the last row.
    const int last = std::min(FloorDiv(scroll_.position + clip.bottom, lh) + 1, TextCount() - 1);
    if (first <= last) {
      PaintRows(c, first, last, 0, -scroll_.position, ClientWidth(), stamp_w, true);
      painted_bottom = (last + 1) * lh - scroll_.position;
    }
  }
  if (painted_bottom < clip.bottom)
    c.FillRect(Rect{clip.left, std::max(painted_bottom, clip.top), clip.right, clip.bottom}, bg_);
}

// Paints rows first..last with row r at y = top_y + r * line height. Earlier rows of the
// first row's logical line are walked for their formatting state only.
void TextScroller::PaintRows(Canvas& c, int first, int last, int ox, int oy, int right, int stamp_w,
                             bool with_selection) {
  // Starts at the first row of the first row's line; the rows before `first` are walked without
  // drawing so their codes set colours and fonts.
  const int lh = line_height_;
  const Rgb normal = category_rgb_[kNormalText];
  const int mode = scheme_.color_mode;
  int start = first;
  while (start > 0 && !Text(start).empty() && Text(start)[0] == code::kContinuation) --start;

  PaintState st;
  auto reset = [&] {
    st.Reset(font_.style);
    st.fg = normal;
    st.bg = bg_;
  };
  reset();

  // "," resets the foreground only; "f,b" sets both from the palette where each part is digits;
  // one value sets the foreground; an empty parameter goes back to default colours, or to the
  // highlight colour while highlight is on.
  auto apply_color = [&](std::string_view param) {
    if (param == ",") {
      st.fg = normal;
      return;
    }
    const auto comma = param.find(',');
    if (comma != std::string_view::npos) {
      Rgb f = normal, b = bg_;
      const auto fore = param.substr(0, comma), back = param.substr(comma + 1);
      if (IsDigits(fore)) f = PaletteColor(ParseSmall(fore));
      if (IsDigits(back) && mode != kIgnoreBackground) b = PaletteColor(ParseSmall(back));
      // Equal foreground and background would hide the text, so this mode falls back to the
      // defaults.
      if (mode == kEqualColorsToDefault && f == b) {
        f = normal;
        b = bg_;
      }
      // In this mode colour numbers are parsed but never applied.
      if (mode != kIgnoreColorNumbers) {
        st.fg = f;
        st.bg = b;
      }
      return;
    }
    if (!param.empty()) {
      if (mode != kIgnoreColorNumbers)
        st.fg = IsDigits(param) ? PaletteColor(ParseSmall(param)) : attribute_rgb_[kAttrBubble];
      return;
    }
    if (st.IsOn(code::kHilite)) {
      st.fg = attribute_rgb_[kAttrHilite];
      st.bg = bg_;
    } else {
      st.on |= 1u << code::kColor;
      st.saved[static_cast<int>(code::kColor)] = st.fg;
      st.fg = normal;
      st.bg = bg_;
    }
  };
  // Colour a code takes on when it turns on.
  auto toggle_color = [&](char k) -> Rgb {
    switch (k) {
      case code::kBold: return attribute_rgb_[kAttrBold];
      case code::kItalic: return attribute_rgb_[kAttrItalics];
      case code::kUnderline: return attribute_rgb_[kAttrUnderlined];
      case code::kLink: return attribute_rgb_[kAttrHtmlLink];
      case code::kBubble: return attribute_rgb_[kAttrBubble];
      case code::kFixedPitch:
      case code::kSymbol: return normal;
      default: return attribute_rgb_[kAttrHilite];
    }
  };
  // Turning a code on saves the current foreground under its byte, turning it off restores it;
  // e.g. bold on saves fg and shows the bold colour, bold off brings fg back; kEndRun toggles
  // without changing colour.
  auto apply_code = [&](char raw, std::string_view param) {
    if (raw == code::kColor) return apply_color(param);
    const char k = NormalizeToggle(raw);
    const Rgb before = st.fg;
    if (st.Toggle(k)) {
      st.saved[static_cast<int>(k)] = before;
      if (k != code::kEndRun) st.fg = toggle_color(k);
    } else if (k != code::kEndRun) {
      st.fg = st.saved[static_cast<int>(k)];
    }
  };

  for (int r = start; r <= last; ++r) {
    const bool draw = r >= first;
    const int y = oy + r * lh;
    int x = ox + kTextLeft;
    const RowParts p = SplitRow(Text(r));
    // A first row starts fresh; a continuation row keeps the state left at the end of the row
    // before it.
    if (!p.continuation) reset();
    if (use_stamps_) {
      if (draw) {
        c.FillRect(Rect{ox, y, ox + stamp_w, y + lh}, bg_);
        if (p.stamped) c.DrawText(ox + kTextLeft, y, FontSpec{FontRole::kNormal, font_.style}, normal, bg_, p.stamp);
      }
      x = ox + stamp_w + 5;
    } else if (draw) {
      c.FillRect(Rect{ox, y, ox + kTextLeft, y + lh}, bg_);
    }
    std::string_view prefix;
    if (p.category >= 0) {
      const int cat = p.category;
      // A category byte sets the row's colour; a byte that is not a known category gives the
      // normal colour.
      st.fg = IsCategory(cat) ? category_rgb_[cat] : normal;
      if (IsCategory(cat) && cat <= kTaggedCategoryCount && show_tags_ && lh > 9) {
        if (draw) {
          c.FillRect(Rect{x, y, x + kTagRoom, y + lh}, bg_);
          // Centres the tag on the row, one pixel lower when the character height is odd.
          const int ty = y + lh / 2 - 5 + (metrics_.char_height % 2 != 0 ? 1 : 0);
          c.DrawTag(x, ty, CategoryAt(cat).tag_label, scheme_.tag_style[cat]);
          // Two light grey bars along the tag's bottom and right edges.
          c.FillRect(Rect{x + 1, ty + 10, x + 33, ty + 12}, kLightGrey);
          c.FillRect(Rect{x + 33, ty + 1, x + 34, ty + 13}, kLightGrey);
        }
        x += kTagRoom;
      } else if (IsCategory(cat) && !show_tags_) {
        prefix = CategoryAt(cat).text_prefix;
      }
    }
    // Each row's text starts in the base face, as StateAtRow has it.
    st.font.role = FontRole::kNormal;
    // Rows before `first` draw nothing, but their codes still pass through apply_code.
    auto run = [&](std::string_view text) {
      if (!draw) return;
      c.DrawText(x, y, st.font, st.fg, st.bg, text);
      x += c.TextWidth(st.font, text);
    };
    if (!prefix.empty()) run(prefix);
    ScanRuns(p.body, run, apply_code);
    if (draw) {
      // Clears the rest of the row up to `right`.
      if (x < right) c.FillRect(Rect{x, y, right, y + lh}, bg_);
      if (with_selection && sel_.Active() && r >= sel_.start_row && r <= sel_.end_row)
        InvertSelection(c, r, y, stamp_w);
    }
  }
}

// Inverts the selected part of one row: from the start character's left edge on the start row, or
// near the text's left on later rows, to the right edge of the end character on the end row, or
// the text's end on other rows.
void TextScroller::InvertSelection(Canvas& c, int row, int y, int stamp_w) {
  const RowLayout l = LayoutRow(row, stamp_w);
  // A huge index walks the whole row and gives the x where its text ends.
  const int text_end = CharLeftX(c, l, 1 << 30);
  int from = row == sel_.start_row ? CharLeftX(c, l, sel_.start_char) : kTextLeft + 1;
  if (row != sel_.start_row && row == sel_.end_row) from = kTextLeft;
  const int to = row == sel_.end_row ? CharLeftX(c, l, sel_.end_char + 1) : text_end;
  // Never inverts into the stamp column.
  if (use_stamps_) from = std::max(from, stamp_w + 5);
  if (to > from) c.InvertRect(Rect{from, y, to, y + line_height_});
}

// ---- printing -------------------------------------------------------------------------

void TextScroller::PrintLog(PrintCanvas& printer, std::string_view caption, PrintRange range, int from_page,
                            int to_page, std::string_view date) {
  // Half-inch margins; header and caption above, page number below, and rows fill the rest at the
  // printer's line height.
  const int dpi = std::max(1, printer.PixelsPerInch());
  const int margin = dpi / 2;
  const BaseFont header_font{"Arial", 10, 0}, caption_font{"Arial", 8, 0}, footer_font{"Arial", 9, 0};
  const FontSpec plain{FontRole::kNormal, 0};
  auto height_of = [&](const BaseFont& f) {
    printer.SetBaseFont(f);
    const FontMetrics m = printer.Metrics(plain);
    return std::max(1, m.char_height + m.internal_leading);
  };
  const int header_h = height_of(header_font) + height_of(caption_font);
  const int footer_h = height_of(footer_font);
  printer.SetBaseFont(font_);
  const FontMetrics m = printer.Metrics(FontSpec{FontRole::kNormal, font_.style});
  const int lh = std::max(1, m.char_height + m.internal_leading);
  const int body_h = printer.PageHeight() - 2 * margin - header_h - footer_h;
  const int per_page = std::max(1, body_h / lh);

  int first = 0, last = TextCount() - 1;
  // A selection range prints the selected rows; a page range prints the rows those pages hold at
  // per_page rows each.
  if (range == PrintRange::kSelection && sel_.Active()) {
    first = sel_.start_row;
    last = std::min(sel_.end_row, last);
  } else if (range == PrintRange::kPages) {
    first = std::max(0, (from_page - 1) * per_page);
    last = std::min(last, to_page * per_page - 1);
    // A single page past the end is filled with the last rows: per_page 50, 120 rows, page 3 gives
    // first 100, and 149 > 119 moves first to 70, printing rows 70 to 119.
    if (from_page == to_page && first + per_page - 1 > TextCount() - 1) first = std::max(0, TextCount() - per_page);
  }

  // Printed rows never show tag images.
  const bool saved_tags = show_tags_;
  const int saved_lh = line_height_;
  show_tags_ = false;
  line_height_ = lh;
  printer.BeginDocument("TORVA IRC LOG");
  int page = 0, row = first;
  do {  // an empty view still prints one page
    if (page > 0) printer.NewPage();
    int y = margin;
    printer.SetBaseFont(header_font);
    printer.DrawText(margin, y, plain, Rgb{}, Rgb{255, 255, 255}, std::string("TORVA IRC LOG - ").append(date));
    y += height_of(header_font);
    printer.SetBaseFont(caption_font);
    printer.DrawText(margin, y, plain, Rgb{}, Rgb{255, 255, 255}, caption);
    y += height_of(caption_font);
    const int page_last = std::min(last, row + per_page - 1);
    printer.SetBaseFont(font_);
    if (row <= page_last)
      PaintRows(printer, row, page_last, margin, y - row * lh, printer.PageWidth() - margin, StampColumnWidth(printer),
                false);
    printer.SetBaseFont(footer_font);
    printer.DrawText(margin, printer.PageHeight() - margin - footer_h, plain, Rgb{}, Rgb{255, 255, 255},
                     "Page: " + std::to_string(page + 1));
    // The next page starts after the last row printed; a range with no rows still prints one page
    // with header and footer.
    row = page_last + 1;
    ++page;
  } while (row <= last);
  printer.EndDocument();
  show_tags_ = saved_tags;
  line_height_ = saved_lh;
}

}  // namespace torva::display
