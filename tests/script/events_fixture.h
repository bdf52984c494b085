#pragma once
// A connection whose events engine is bound to an events file in a temporary folder:
// levels are set up in memory, events are raised as the session and windows raise them,
// and what the handlers send is on the fake wire.

#include <memory>
#include <string>
#include <vector>

#include "irc/event_ids.h"
#include "script/script_fixture.h"

namespace torva::script::testing {

class EventsFixture : public ScriptFixture {
 protected:
  EventsFixture() : ScriptFixture(true) {
    file = std::make_shared<EventsFile>();
    file->events.SetFile(dir.path() / "events.ini");
    file->events.SetEnabled(true);
    language->events().Bind(file);
    language->events().SetFileReport([this](std::string_view m) { reports.emplace_back(m); });
    server->SetEventSink(&language->events());
  }
  ~EventsFixture() override { server->SetEventSink(nullptr); }

  EventSystem& events() { return file->events; }
  // Appends a level holding these user entries and event lines.
  void Level(const std::string& name, const std::vector<std::string>& users, const std::vector<std::string>& lines) {
    UserLevel& level = events().AddLevel(name);
    level.SetUsers(users);
    level.SetEventLines(lines);
  }
  // Raises a numbered event as a window (or, without one, the server window) does.
  bool Raise(int id, irc::SessionWindow* window, std::string_view nick, std::string_view address,
             std::string_view text = {}, std::vector<irc::EventParam> params = {}, bool keep_going = true,
             std::string_view target = {}) {
    irc::EventArgs args{nick, address, text, target, params, window, keep_going};
    return language->events().RaiseEvent(*server, id, args);
  }

  std::shared_ptr<EventsFile> file;
  std::vector<std::string> reports;  // messages about the events file
};

}  // namespace torva::script::testing
