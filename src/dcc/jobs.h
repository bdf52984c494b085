#pragma once
// Every file transfer of the program, in the order they started, for the transfers
// window and the status lines. Jobs stay after they end until the user clears them.
//
//   std::string id = jobs.Start(dcc::Direction::kReceive, size, nick, path, cancel);
//   jobs.Progress(id, bytes_done, rate);
//   jobs.End(id, success);

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::dcc {

enum class Direction { kSend, kReceive };
// "Send" / "Recv": the mode column.
std::string_view DirectionText(Direction d);

struct Job {
  std::string id;  // four upper-case hex digits of a process-wide counter ("0001", ...)
  Direction direction = Direction::kReceive;
  std::string file;        // full path
  std::uint64_t size = 0;  // as announced; 0 when unknown
  std::string nick;
  int progress = 0;  // 0..100 running, 100 finished, -1 failed
  bool ended = false;
  std::uint64_t done = 0;        // bytes transferred so far (from the start of the file)
  std::uint64_t rate = 0;        // bytes per second
  std::function<void()> cancel;  // ends the transfer as failed
};

class JobManager {
 public:
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void JobAdded(const Job&) {}
    virtual void JobChanged(const Job&) {}
    virtual void JobsCleared() {}
  };

  std::string Start(Direction direction, std::uint64_t size, std::string_view nick, std::string_view file,
                    std::function<void()> cancel = {});
  void Progress(std::string_view id, std::uint64_t done, std::uint64_t rate);
  void End(std::string_view id, bool success);
  // Ends the job as failed through its transfer.
  void Cancel(std::string_view id);
  // Removes every ended job.
  void ClearEnded();

  const Job* Find(std::string_view id) const;
  const std::vector<Job>& jobs() const { return jobs_; }
  // "Finished", "Failed" or the percentage.
  static std::string StatusText(const Job& job);

  void AddObserver(Observer* o) { observers_.push_back(o); }
  void RemoveObserver(Observer* o);

 private:
  Job* FindMutable(std::string_view id);
  void Changed(const Job& job);

  std::vector<Job> jobs_;
  unsigned next_ = 1;
  std::vector<Observer*> observers_;
};

}  // namespace torva::dcc
