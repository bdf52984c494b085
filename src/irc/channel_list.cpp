/*
 * Holds the items of one LIST reply. Start clears them and Add appends them as replies arrive.
 * Finish sorts them case-insensitively by channel, with stable_sort keeping reply order among
 * equal names, and builds the tab-separated text copy.
 */
#include "irc/channel_list.h"

#include <algorithm>

#include "text/ascii_case.h"

namespace torva::irc {

void ChannelList::Start(bool extended) {
  items_.clear();
  extended_ = extended;
  sortable_ = false;
  text_.clear();
}

void ChannelList::Finish() {
  std::stable_sort(items_.begin(), items_.end(), [](const ChannelListItem& a, const ChannelListItem& b) {
    return text::CompareNoCase(a.channel, b.channel) < 0;
  });
  sortable_ = true;
  std::size_t n = 0;
  // Four extra bytes per item cover two tabs and CR LF, so the text is reserved only once.
  for (const auto& i : items_) n += i.channel.size() + i.count.size() + i.topic.size() + 4;
  text_.clear();
  text_.reserve(n);
  for (const auto& i : items_) {
    text_.append(i.channel).append(1, '\t').append(i.count).append(1, '\t').append(i.topic).append("\r\n");
  }
}

}  // namespace torva::irc
