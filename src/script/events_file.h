#pragma once
// Events files: an ini file ("events.ini" unless a profile names another; ".tef" is
// offered too) holding the levels, their user entries and event lines.
//
//   [Levels]              Enabled=1, Count=2, Level1=friends, Level2=ops,
//                         friendsEnabled=1, opsEnabled=0
//   [friends]             UserCount=1, User1=*!*@*.example.net,
//                         EventCount=1, Event1=ON JOIN:#:/msg # hello $nick

#include <filesystem>
#include <string>
#include <vector>

#include "script/event_system.h"
#include "script/file_backup.h"

namespace torva::script {

// A loaded events file, shared by the connections that name it.
struct EventsFile {
  EventSystem events;
  // The file exists but could not be read: it is never overwritten from this copy.
  bool load_failed = false;
};

// Reads `file` into `events` (cleared first; its file becomes `file`). A missing file
// reads as no levels; a level whose name cannot be a level's is skipped with a message.
// Sets `load_failed` when the file exists but cannot be read. Returns the messages to show.
std::vector<std::string> LoadEventsFile(const std::filesystem::path& file, EventSystem& events, bool& load_failed);

// Writes the levels in their order: the levels list, then each level's section (its
// user entries and event lines, empty ones left out, numbered from 1), then the other
// sections the file held, except those of `erased` (levels renamed or deleted since the
// file was read). The previous version is kept as the backup first when `backup` is set.
// Returns the messages to show.
SaveResult SaveEventsFile(const std::filesystem::path& file, const EventSystem& events, bool backup,
                          const std::vector<std::string>& erased = {});

}  // namespace torva::script
