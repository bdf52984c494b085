#include "config/options_apply.h"

#include <tuple>

namespace torva::config {

WindowFonts FontsOf(const OptionsRecord& r) {
  return {ParseFontText(r.ServerFont), ParseFontText(r.ChannelFont), ParseFontText(r.MessageFont),
          ParseFontText(r.DccChatFont)};
}

OptionsChange CompareOptions(const OptionsRecord& a, const OptionsRecord& b) {
  const auto session = [](const OptionsRecord& r) {
    return std::tie(r.EnableFloodControl, r.FloodDelayRate, r.FloodLimit, r.EnableNotify, r.NotifyList);
  };
  const auto lists = [](const OptionsRecord& r) {
    return std::tie(r.HighlightList, r.HiliteOwnMsg, r.HiliteBeep, r.NotifyList, r.EnableNotify,
                    r.NotifyToActiveWin, r.IgnoreList, r.IgnoreEnabled, r.AutoopList, r.EnableAutoOp,
                    r.ProtectList, r.EnableProtect, r.EnableBanProtect);
  };
  const auto display = [](const OptionsRecord& r) {
    return std::tie(r.UseWindowTags, r.UseTimestamps, r.WideNickList, r.LeftNickList, r.ShowMemberCount,
                    r.AutoWrap, r.MultiLineEditors, r.EditHeightAdj, r.EnhancedEvents, r.AutoTile);
  };
  OptionsChange c;
  c.session = session(a) != session(b);
  c.scroll_buffer = a.ScrollBufferSize != b.ScrollBufferSize;
  c.fonts = FontsOf(a) != FontsOf(b);
  c.lists = lists(a) != lists(b);
  c.display = display(a) != display(b);
  return c;
}

OptionsChange ApplyOptionsChange(const OptionsRecord& before, const OptionsRecord& after, LiveOptionsTarget& target) {
  const OptionsChange c = CompareOptions(before, after);
  if (c.session) target.ApplySessionSettings();
  if (c.scroll_buffer) target.SetScrollBufferSize(after.ScrollBufferSize);
  if (c.fonts) target.SetFonts(FontsOf(after));
  if (c.lists) target.ListsChanged();
  if (c.display) target.DisplayChanged();
  return c;
}

}  // namespace torva::config
