/*
 * Keeps every transfer job in start order and tells observers when a job is added, when one
 * changes and when ended jobs are cleared. Start issues an id, and Progress, End and Cancel find
 * the job by that id. Progress and End ignore unknown and already-ended jobs. Cancel only calls
 * the transfer's callback, which is expected to report back through End. Observers receive a
 * reference into jobs_, which a later Start may move, so it is good only during the callback.
 */
#include "dcc/jobs.h"

#include <algorithm>
#include <cstdio>

namespace torva::dcc {

std::string_view DirectionText(Direction d) { return d == Direction::kSend ? "Send" : "Recv"; }

std::string JobManager::Start(Direction direction, std::uint64_t size, std::string_view nick, std::string_view file,
                              std::function<void()> cancel) {
  char id[16];
  // Uses the low 16 bits of the counter: the value 0x1A gives "001A". After 0xFFFF the ids repeat
  // from "0000", and Find then returns the earliest job with that id.
  std::snprintf(id, sizeof id, "%04X", next_++ & 0xFFFFu);
  Job job;
  job.id = id;
  job.direction = direction;
  job.size = size;
  job.nick = std::string(nick);
  job.file = std::string(file);
  job.cancel = std::move(cancel);
  jobs_.push_back(std::move(job));
  // The observer list is copied so that an observer which adds or removes observers during the
  // callback does not disturb the loop.
  const auto observers = observers_;
  for (Observer* o : observers) o->JobAdded(jobs_.back());
  return jobs_.back().id;
}

Job* JobManager::FindMutable(std::string_view id) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.id == id; });
  return it == jobs_.end() ? nullptr : &*it;
}

const Job* JobManager::Find(std::string_view id) const {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.id == id; });
  return it == jobs_.end() ? nullptr : &*it;
}

void JobManager::Changed(const Job& job) {
  const auto observers = observers_;
  for (Observer* o : observers) o->JobChanged(job);
}

void JobManager::Progress(std::string_view id, std::uint64_t done, std::uint64_t rate) {
  Job* j = FindMutable(id);
  if (!j || j->ended) return;
  j->done = done;
  j->rate = rate;
  // For 512 bytes done of 2048, progress is 25. The value is clamped at 100 when more arrives than
  // announced, and stays 0 when the size is unknown.
  const int percent = j->size > 0 ? static_cast<int>(std::min<std::uint64_t>(done * 100 / j->size, 100)) : 0;
  j->progress = percent;
  Changed(*j);
}

void JobManager::End(std::string_view id, bool success) {
  Job* j = FindMutable(id);
  if (!j || j->ended) return;
  j->ended = true;
  // The callback is dropped so that a later Cancel does nothing and whatever it captured is
  // released.
  j->progress = success ? 100 : -1;
  j->cancel = nullptr;
  Changed(*j);
}

void JobManager::Cancel(std::string_view id) {
  Job* j = FindMutable(id);
  if (!j || j->ended || !j->cancel) return;
  // The copy keeps the callback alive while it runs, because End, called from inside it, resets
  // j->cancel.
  auto cancel = j->cancel;  // the transfer ends the job through End
  cancel();
}

void JobManager::ClearEnded() {
  // JobsCleared is sent even when no job was removed.
  std::erase_if(jobs_, [](const Job& j) { return j.ended; });
  const auto observers = observers_;
  for (Observer* o : observers) o->JobsCleared();
}

std::string JobManager::StatusText(const Job& job) {
  if (job.ended) return job.progress == 100 ? "Finished" : "Failed";
  return std::to_string(job.progress) + "%";
}

void JobManager::RemoveObserver(Observer* o) { std::erase(observers_, o); }

}  // namespace torva::dcc
