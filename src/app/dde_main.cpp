// torva-dde: asks a running torva or torva-cli through its control service "TORVA".
//
//   torva-dde [--control-dir DIR] [--timeout MS] request TOPIC [ITEM]
//   torva-dde [--control-dir DIR] [--timeout MS] poke TOPIC ITEM DATA
//   torva-dde [--control-dir DIR] [--timeout MS] execute TOPIC COMMAND
//   torva-dde [--control-dir DIR] [--timeout MS] topics
//
// e.g. "torva-dde request IRC_NICKNAME active", "torva-dde poke IRC_COMMAND 1 '/join #torva'".
// Arguments are taken as UTF-8 (other bytes as they are); replies are printed in UTF-8
// followed by a line break.
//
// Exit status: 0 done; 1 the service answered but did not serve it (an error reply such
// as "DDEERR: Invalid Window Id", no data, a poke or execute not taken, a topic it does not
// have); 2 usage; 3 no service runs there, or its directory is not the user's own; 4 the
// service did not answer properly in time.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/control_channel.h"
#include "platform/local_socket.h"
#include "text/cp874.h"

using namespace torva;

namespace {

constexpr int kExitDone = 0;
constexpr int kExitNotServed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoService = 3;
constexpr int kExitNoAnswer = 4;

int Usage() {
  std::fputs(
      "usage: torva-dde [--control-dir DIR] [--timeout MS] request TOPIC [ITEM]\n"
      "       torva-dde [--control-dir DIR] [--timeout MS] poke TOPIC ITEM DATA\n"
      "       torva-dde [--control-dir DIR] [--timeout MS] execute TOPIC COMMAND\n"
      "       torva-dde [--control-dir DIR] [--timeout MS] topics\n",
      stderr);
  return kExitUsage;
}

std::string ArgumentBytes(std::string_view arg) {
  return text::IsValidUtf8(arg) ? text::Utf8ToCp874(arg) : std::string(arg);
}

void PrintText(std::string_view bytes) {
  const std::string out = text::Cp874ToUtf8(bytes) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  int timeout_ms = 10000;
  std::vector<std::string_view> words;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--control-dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--timeout" && i + 1 < argc) {
      timeout_ms = std::atoi(argv[++i]);
      if (timeout_ms <= 0) return Usage();
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return kExitDone;
    } else if (words.empty() && arg.starts_with("--")) {
      return Usage();
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) return Usage();
  const std::string_view verb = words[0];
  std::string request;
  std::string topic = words.size() > 1 ? ArgumentBytes(words[1]) : std::string();
  if (verb == "request" && (words.size() == 2 || words.size() == 3)) {
    request = platform::EncodeControlMessage(platform::kVerbRequest,
                                             {topic, words.size() == 3 ? ArgumentBytes(words[2]) : std::string()});
  } else if (verb == "poke" && words.size() == 4) {
    request =
        platform::EncodeControlMessage(platform::kVerbPoke, {topic, ArgumentBytes(words[2]), ArgumentBytes(words[3])});
  } else if (verb == "execute" && words.size() == 3) {
    request = platform::EncodeControlMessage(platform::kVerbExecute, {topic, ArgumentBytes(words[2])});
  } else if (verb == "topics" && words.size() == 1) {
    request = platform::EncodeControlMessage(platform::kVerbTopics);
  } else {
    return Usage();
  }
  if (request.size() > platform::kControlMaxRequest + platform::kControlMaxHeader) {
    std::fputs("torva-dde: the request is too long\n", stderr);
    return kExitUsage;
  }

  const auto socket_dir = dir.empty() ? platform::LocalSocketDirectory() : std::filesystem::path(dir);
  const auto call =
      platform::CallControlService(socket_dir / std::string(platform::kControlSocketName), request, timeout_ms);
  switch (call.status) {
    case platform::ControlCallStatus::kReplied: break;
    case platform::ControlCallStatus::kNoServer:
      std::fprintf(stderr, "torva-dde: no TORVA service is running (%s)\n", call.detail.c_str());
      return kExitNoService;
    case platform::ControlCallStatus::kUnsafeDirectory:
      std::fprintf(stderr, "torva-dde: not connecting: %s\n", call.detail.c_str());
      return kExitNoService;
    case platform::ControlCallStatus::kTimedOut:
    case platform::ControlCallStatus::kBroken:
      std::fprintf(stderr, "torva-dde: no answer from the TORVA service: %s\n", call.detail.c_str());
      return kExitNoAnswer;
  }

  const platform::ControlMessage& reply = call.reply;
  const std::string shown_topic = text::Cp874ToUtf8(topic);
  if (reply.verb == platform::kReplyData && reply.fields.size() == 1) {
    std::string_view data = reply.fields[0];
    if (verb == "topics") {
      std::fwrite(data.data(), 1, data.size(), stdout);
      return kExitDone;
    }
    PrintText(data);
    return data.starts_with("DDEERR: ") ? kExitNotServed : kExitDone;
  }
  if (reply.verb == platform::kReplyAck && reply.fields.empty()) return kExitDone;
  if (reply.verb == platform::kReplyNoData && reply.fields.empty()) {
    std::fprintf(stderr, "torva-dde: no data for %s\n", shown_topic.c_str());
    return kExitNotServed;
  }
  if (reply.verb == platform::kReplyNack && reply.fields.empty()) {
    std::fprintf(stderr, "torva-dde: %s did not take the %s\n", shown_topic.c_str(),
                 verb == "poke" ? "data" : "command");
    return kExitNotServed;
  }
  if (reply.verb == platform::kReplyNoTopic && reply.fields.empty()) {
    std::fprintf(stderr, "torva-dde: the service has no topic %s\n", shown_topic.c_str());
    return kExitNotServed;
  }
  if (reply.verb == platform::kReplyError && reply.fields.size() == 1) {
    std::fprintf(stderr, "torva-dde: the service refused the request: %s\n", reply.fields[0].c_str());
    return kExitNotServed;
  }
  std::fputs("torva-dde: the reply is not one of this protocol\n", stderr);
  return kExitNoAnswer;
}
