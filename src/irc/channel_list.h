#pragma once
// The data of a server window's channel-list pane: the items of the last LIST reply and
// the plain-text copy used for saving and filtering.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torva::irc {

struct ChannelListItem {
  std::string channel;  // lower-cased
  std::string count;
  std::string topic;  // formatting codes removed
  std::string mode;   // extended lists only
};

enum class ChannelListChange { kStarted, kItemAdded, kEnded };

class ChannelList {
 public:
  // More channels than any network has: a listing keeps no more (the dispatcher's limit).
  static constexpr std::size_t kDefaultLimit = 500000;

  // A new list: items go; `extended` gives the fourth column "Mode".
  void Start(bool extended);
  void Add(ChannelListItem item) { items_.push_back(std::move(item)); }
  // The list is complete: sorted by channel and sortable from now on; the text copy is
  // rebuilt.
  void Finish();

  const std::vector<ChannelListItem>& items() const { return items_; }
  bool extended() const { return extended_; }
  bool sortable() const { return sortable_; }
  // "channel", tab, "count", tab, "topic" per line (CR LF).
  const std::string& text() const { return text_; }

 private:
  std::vector<ChannelListItem> items_;
  bool extended_ = false;
  bool sortable_ = false;
  std::string text_;
};

}  // namespace torva::irc
