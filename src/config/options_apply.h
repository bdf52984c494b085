#pragma once
// Carrying a changed options record over to a live connection: only what changed is
// pushed, so a dialog that changed nothing costs nothing and a running send queue is
// not disturbed.

#include "config/options.h"

namespace torva::config {

// The fonts of the four kinds of text view.
struct WindowFonts {
  FontSpec server, channel, query, dcc_chat;
  bool operator==(const WindowFonts&) const = default;
};
WindowFonts FontsOf(const OptionsRecord& record);

// The parts of a connection that follow its options. The command processor and the
// desktop implement it over the server window and its views.
class LiveOptionsTarget {
 public:
  virtual ~LiveOptionsTarget() = default;
  // Pacing (flood control, delay, limit) and notify: the session re-reads its record
  // (the server window's ApplySettings).
  virtual void ApplySessionSettings() {}
  // The line limit of every text view of the connection.
  virtual void SetScrollBufferSize(int /*lines*/) {}
  virtual void SetFonts(const WindowFonts& /*fonts*/) {}
  // The highlight, notify, ignore, auto-op or protect list (or its switches) changed.
  virtual void ListsChanged() {}
  // Display switches (tags, time stamps, nick list layout, member count...) changed.
  virtual void DisplayChanged() {}
};

struct OptionsChange {
  bool session = false;  // flood control, delay, limit, notify switch or notify list
  bool scroll_buffer = false;
  bool fonts = false;
  bool lists = false;
  bool display = false;
  bool any() const { return session || scroll_buffer || fonts || lists || display; }
  bool operator==(const OptionsChange&) const = default;
};
OptionsChange CompareOptions(const OptionsRecord& before, const OptionsRecord& after);

// Pushes what differs between `before` and `after` (the record now in force).
OptionsChange ApplyOptionsChange(const OptionsRecord& before, const OptionsRecord& after, LiveOptionsTarget& target);

}  // namespace torva::config
