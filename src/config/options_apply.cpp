/*
 * Decides which groups of options differ between two records and calls only the matching
 * LiveOptionsTarget hooks, passing values taken from the newer record. The caller gets the
 * computed change back.
 */
#include "config/options_apply.h"

#include <tuple>

namespace torva::config {

// The record's message_font becomes the query field of WindowFonts.
WindowFonts FontsOf(const OptionsRecord& r) {
  return {ParseFontText(r.server_font), ParseFontText(r.channel_font), ParseFontText(r.message_font),
          ParseFontText(r.dcc_chat_font)};
}

OptionsChange CompareOptions(const OptionsRecord& a, const OptionsRecord& b) {
  const auto session = [](const OptionsRecord& r) {
    // notify_list and enable_notify also belong to the list group, so a notify change triggers
    // both ApplySessionSettings and ListsChanged.
    return std::tie(r.enable_flood_control, r.flood_delay_rate, r.flood_limit, r.enable_notify, r.notify_list);
  };
  const auto lists = [](const OptionsRecord& r) {
    return std::tie(r.highlight_list, r.hilite_own_msg, r.hilite_beep, r.notify_list, r.enable_notify,
                    r.notify_to_active_win, r.ignore_list, r.ignore_enabled, r.auto_op_list, r.enable_auto_op,
                    r.protect_list, r.enable_protect, r.enable_ban_protect);
  };
  const auto display = [](const OptionsRecord& r) {
    return std::tie(r.use_window_tags, r.use_timestamps, r.wide_nick_list, r.left_nick_list, r.show_member_count,
                    r.auto_wrap, r.multi_line_editors, r.edit_height_adj, r.enhanced_events, r.auto_tile);
  };
  OptionsChange c;
  c.session = session(a) != session(b);
  c.scroll_buffer = a.scroll_buffer_size != b.scroll_buffer_size;
  // Fonts are compared after parsing, so two texts that parse to equal FontSpec values count as
  // unchanged.
  c.fonts = FontsOf(a) != FontsOf(b);
  c.lists = lists(a) != lists(b);
  c.display = display(a) != display(b);
  return c;
}

// Fields that belong to no group, such as the CTCP replies or the log switches, lead to no call at
// all.
OptionsChange ApplyOptionsChange(const OptionsRecord& before, const OptionsRecord& after, LiveOptionsTarget& target) {
  const OptionsChange c = CompareOptions(before, after);
  if (c.session) target.ApplySessionSettings();
  if (c.scroll_buffer) target.SetScrollBufferSize(after.scroll_buffer_size);
  if (c.fonts) target.SetFonts(FontsOf(after));
  if (c.lists) target.ListsChanged();
  if (c.display) target.DisplayChanged();
  return c;
}

}  // namespace torva::config
