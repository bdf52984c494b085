/*
 * Offers arrive through ProcessOffer or HandleOffer, are parsed by ReadOffer and are routed by
 * type to file, resume, accept or chat handling. A file offer either starts a FileReceive at once
 * through auto-accept, goes to the confirmer, or waits in waiting_ for /DCC GET or RESUME. Adopt
 * takes ownership of each started transfer in transfers_ and removes it when its posted
 * on_finished runs, guarded by alive_. RunCommand parses the /DCC words, and Tick drives send
 * expiry and periodic progress lines.
 */
#include "dcc/service.h"

#include <sys/stat.h>

#include <algorithm>

#include "net/address.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::dcc {

using text::Cat;

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is missing, and the size
// is the link's own. Any stat failure reads as absent.
bool Exists(const std::filesystem::path& p, std::uint64_t* size = nullptr) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return false;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// The next word of `args` (blanks skipped); a word opening with '"' runs to the next '"'.
std::string_view NextWord(std::string_view& args) {
  while (!args.empty() && args.front() == ' ') args.remove_prefix(1);
  if (args.empty()) return {};
  std::size_t end;
  std::string_view word;
  if (args.front() == '"') {
    end = args.find('"', 1);
    // An unclosed quote takes the rest of the text: `"a b` yields `a b` and leaves args empty.
    word = args.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
    end = end == std::string_view::npos ? args.size() : end + 1;
  } else {
    // With no blank, find gives npos and min clamps it to the size, so the whole rest becomes the
    // word.
    end = std::min(args.find(' '), args.size());
    word = args.substr(0, end);
  }
  args.remove_prefix(end);
  return word;
}

// Trims blanks at both ends and strips one pair of enclosing quotes, keeping inner blanks, so `
// "my file.txt" ` gives `my file.txt`.
std::string_view Rest(std::string_view args) {
  while (!args.empty() && args.front() == ' ') args.remove_prefix(1);
  while (!args.empty() && args.back() == ' ') args.remove_suffix(1);
  // The size check keeps a lone `"` as it is.
  if (args.size() >= 2 && args.front() == '"' && args.back() == '"') args = args.substr(1, args.size() - 2);
  return args;
}

}  // namespace

DccService::DccService(DccHost& host) : host_(host) {}

DccService::~DccService() {
  // alive_ ends first so on_finished callbacks already posted by Adopt find the service gone.
  // Clearing each on_finished keeps the transfers ended by CancelAll from calling back into it.
  alive_.End();
  for (auto& t : transfers_) t->on_finished = nullptr;
  CancelAll();
}

TransferSettings DccService::Settings() {
  const config::OptionsRecord& o = host_.options();
  TransferSettings s;
  // A time-out of 0 or less becomes 30 seconds; the buffer size passes through unchanged, and
  // SendBlockSize clamps it later.
  s.file_time_out = o.dcc_file_time_out > 0 ? o.dcc_file_time_out : 30;
  s.buffer_size = o.dcc_buffer_size;
  s.fill_spaces = o.fill_spaces;
  return s;
}

void DccService::ProcessOffer(irc::ServerWindow&, const irc::Offer& offer) {
  // Only DCC offers are taken; other kinds are ignored.
  if (offer.kind != irc::OfferKind::kDcc) return;
  HandleOffer(offer.nick, offer.address, offer.text);
}

void DccService::Refuse(std::string_view nick, std::string_view rest) {
  host_.Show(display::kNotice, RefusalText(nick, rest));
  host_.ShowSeparator();
}

void DccService::HandleOffer(std::string_view nick, std::string_view address, std::string_view text) {
  // Nicks are cut to 45 bytes before they reach any message or record.
  if (nick.size() > 45) nick = nick.substr(0, 45);
  OfferCheck check = ReadOffer(text);
  if (check.invalid) return Refuse(nick, check.rest);
  // Neither invalid nor a usable offer: dropped without a line.
  if (!check.offer) return;
  const Offer& offer = *check.offer;
  switch (offer.type) {
    case DccType::kSend:
    case DccType::kTsend: return HandleFileOffer(nick, address, offer);
    case DccType::kResume: return HandleResume(nick, offer);
    case DccType::kAccept: return HandleAccept(nick, offer);
    case DccType::kChat:
      if (chats_) return chats_->ChatOffered(nick, address, offer);
      // With no chat handler, a CHAT offer falls through to the not-taken note.
      [[fallthrough]];
    case DccType::kVideo:
      host_.Show(display::kNote,
                 Cat({"DCC ", WordOfType(offer.type), " from ", nick, " is not taken: file transfers only"}));
      return;
    case DccType::kGet:
    // GET and whiteboard offers are ignored without a line.
    case DccType::kWhiteboard: return;
  }
}

ExtMap::Place DccService::PlaceFor(std::string_view name) {
  const std::string& get_path = host_.options().default_dcc_get_path;
  // A configured get path wins; otherwise the program directory is used, and that directory is
  // what the extension map receives as its default.
  const std::string fallback = get_path.empty() ? host_.ProgramDirectory().string() : get_path;
  ExtMap::Place place = host_.ext_map() ? host_.ext_map()->Lookup(fallback, name) : ExtMap::Place{fallback, {}};
  // An empty directory from the map also ends in the program directory.
  if (place.directory.empty()) place.directory = host_.ProgramDirectory().string();
  return place;
}

// Only unfinished receives count, and paths are compared exactly, so sends and finished receives
// never block a name.
bool DccService::PathBusy(const std::filesystem::path& path) const {
  for (const auto& t : transfers_)
    if (!t->finished() && dynamic_cast<const FileReceive*>(t.get()) && t->path() == path) return true;
  return false;
}

std::filesystem::path DccService::FreePath(const std::filesystem::path& path, bool allow_existing) const {
  // allow_existing lets a file already on disk be reused, but a path that a running receive holds
  // is never reused.
  auto free = [&](const std::filesystem::path& p) { return !PathBusy(p) && (allow_existing || !Exists(p)); };
  if (free(path)) return path;
  const std::string stem = path.stem().string(), ext = path.extension().string();
  // Tries name(1).ext through name(999).ext, so report.txt leads to report(1).txt, report(2).txt
  // and so on. After 999 the result is an empty path, which StartReceive refuses.
  for (int n = 1; n < 1000; ++n) {
    std::string name = Cat({stem, "(", std::to_string(n), ")", ext});
    // An over-long name keeps its tail, so the counter and the extension survive.
    if (name.size() > kMaxNameBytes) name = name.substr(name.size() - kMaxNameBytes);
    const std::filesystem::path candidate = path.parent_path() / name;
    if (free(candidate)) return candidate;
  }
  return {};
}

void DccService::HandleFileOffer(std::string_view nick, std::string_view address, const Offer& offer) {
  // The answer to a passive offer of ours: the peer listens, we connect.
  if (!offer.token.empty() && offer.port != 0) {
    for (auto& t : transfers_) {
      auto* s = dynamic_cast<FileSend*>(t.get());
      // The first send that is passive, carries the same token, was offered to this nick (case
      // ignored) and is not yet connected gets connected to the peer.
      if (s && s->passive() && s->token() == offer.token && text::EqualsNoCase(s->nick(), nick) && !s->connected()) {
        s->ConnectTo(offer.address, offer.port);
        return;
      }
    }
    // A port-and-token answer that matches no passive send is refused.
    return Refuse(nick, offer.rest);
  }
  std::optional<std::string> name = SafeReceivedName(offer.name);
  // Offers whose name SafeReceivedName rejects are refused.
  if (!name) return Refuse(nick, offer.rest);
  WaitingOffer w{std::string(nick), std::string(address), offer, *name};
  const ExtMap::Place place = PlaceFor(*name);
  std::filesystem::path target = std::filesystem::path(place.directory) / *name;
  std::uint64_t existing = 0;
  const bool exists = Exists(target, &existing);
  // A passive offer needs no connection to the peer's address; an active one must pass
  // AutoConnectAllowed, which also weighs whether our server runs over loopback.
  const bool reachable = offer.passive() || AutoConnectAllowed(offer.address, host_.ServerOnLoopback());
  // Auto-accept starts only for a new file and a reachable peer; it never overwrites or resumes.
  if (host_.options().auto_accept_dcc_files && !exists && reachable) {
    StartReceive(w, FreePath(target, false), false, false);
    return;
  }
  // With no confirmer the default answer is kLater, so the offer waits.
  OfferAnswer answer;
  if (confirmer_) {
    OfferQuestion q{w.nick, *name, offer.size, offer.size_known, target, exists, existing};
    answer = confirmer_->Confirm(q);
  }
  const std::filesystem::path chosen = answer.path.empty() ? target : answer.path;
  switch (answer.choice) {
    // kAccept may replace the chosen file but still avoids a path a running receive holds; kResume
    // uses the chosen path as it is.
    case OfferAnswer::Choice::kAccept: StartReceive(w, FreePath(chosen, true), false, true); return;
    case OfferAnswer::Choice::kResume: StartReceive(w, chosen, true, false); return;
    case OfferAnswer::Choice::kCancel: return;
    case OfferAnswer::Choice::kLater: break;
  }
  // One waiting offer per nick and name: a repeated offer replaces the older one.
  if (auto i = FindWaiting(nick, *name)) waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(*i));
  waiting_.push_back(w);
  host_.Show(
      display::kNote,
      Cat({nick, " offers ", *name, offer.size_known ? Cat({" (", SizeText(offer.size), ")"}) : std::string(),
           ": /DCC GET ", nick, " to accept", exists ? Cat({", /DCC RESUME ", nick, " to resume"}) : std::string()}));
}

bool DccService::StartReceive(const WaitingOffer& w, const std::filesystem::path& path, bool resume, bool overwrite) {
  // An empty path is how FreePath reports failure; resuming into a path that a receive is writing
  // is refused as well.
  if (path.empty() || (resume && PathBusy(path))) {
    host_.Show(display::kErrorMessage, Cat({"No free file name for ", w.name}));
    return false;
  }
  FileReceive::Params p;
  p.nick = w.nick;
  p.address = w.address;
  p.offer = w.offer;
  p.path = path;
  p.resume = resume;
  p.overwrite = overwrite;
  // The program is looked up by the offer's safe name, not by the final path.
  p.program = PlaceFor(w.name).program;
  p.settings = Settings();
  auto r = std::make_unique<FileReceive>(host_, std::move(p));
  // A receive whose Begin fails is destroyed here without being adopted.
  if (!r->Begin()) return false;
  Adopt(std::move(r));
  return true;
}

void DccService::Adopt(std::unique_ptr<Transfer> t) {
  // The liveness token makes the callback do nothing once the service is gone. Otherwise it erases
  // the transfer from transfers_, destroying it, and finds it by address because positions shift
  // as others are erased.
  t->on_finished = [this, alive = alive_.token()](Transfer& done) {
    if (!alive.alive()) return;
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& p) { return p.get() == &done; });
    if (it != transfers_.end()) transfers_.erase(it);
  };
  // A transfer that ended while it began is removed by its posted on_finished.
  transfers_.push_back(std::move(t));
}

void DccService::HandleResume(std::string_view nick, const Offer& offer) {
  for (auto& t : transfers_) {
    auto* s = dynamic_cast<FileSend*>(t.get());
    // Only unfinished, unconnected sends can be resumed.
    if (!s || s->finished() || s->connected()) continue;
    // A passive resume matches by token, an active one by our listening port; the nick is checked
    // after that.
    const bool ours = offer.passive() ? (s->passive() && s->token() == offer.token) : s->listening_port() == offer.port;
    if (!ours) continue;
    if (!text::EqualsNoCase(s->nick(), nick)) continue;  // only the nick we offered to
    // When ResumeAt returns false, the line gives the requested position and the file's size.
    if (!s->ResumeAt(offer.position))
      host_.Show(display::kErrorMessage, Cat({"Resume of ", s->path().string(), " at ", std::to_string(offer.position),
                                              " refused: the file has ", std::to_string(s->size()), " bytes"}));
    return;
  }
  // Reached when no send matches.
  host_.Show(display::kErrorMessage,
             Cat({"No resume server window found running on port ", std::to_string(offer.port)}));
}

void DccService::HandleAccept(std::string_view nick, const Offer& offer) {
  for (auto& t : transfers_) {
    auto* r = dynamic_cast<FileReceive*>(t.get());
    if (!r || !r->waiting_for_accept() || !text::EqualsNoCase(r->nick(), nick)) continue;
    // Passive receives match by token, active ones by port. A match whose StartAt fails lets the
    // search go on to later receives.
    const bool ours = r->offer().passive() ? r->offer().token == offer.token : r->offer().port == offer.port;
    if (ours && r->StartAt(offer.position)) return;
  }
  host_.Show(display::kErrorMessage, "No resume server window found");
}

std::optional<std::size_t> DccService::FindWaiting(std::string_view nick, std::string_view name) const {
  // Searches from the newest, so the latest offer wins. An empty name matches any offer from the
  // nick; otherwise the safe name or the offered name must match exactly.
  for (std::size_t i = waiting_.size(); i-- > 0;) {
    const WaitingOffer& w = waiting_[i];
    if (text::EqualsNoCase(w.nick, nick) && (name.empty() || w.name == name || w.offer.name == name)) return i;
  }
  return std::nullopt;
}

bool DccService::Send(std::string_view nick, const std::filesystem::path& file, bool tsend, bool passive) {
  FileSend::Params p;
  p.nick = std::string(nick);
  p.path = file;
  p.tsend = tsend;
  p.passive = passive;
  // Each passive send gets a fresh numeric token from this service: 1, 2, 3 and so on.
  if (passive) p.token = std::to_string(next_token_++);
  p.settings = Settings();
  auto s = std::make_unique<FileSend>(host_, std::move(p));
  if (!s->Begin()) return false;
  Adopt(std::move(s));
  return true;
}

bool DccService::RunCommand(std::string_view args) {
  const std::string word = text::UpperAZ(NextWord(args));
  if (word == "SEND" || word == "TSEND") {
    // "-p": offer passively (the peer listens), for peers we cannot be reached by.
    std::string_view peek = args;
    // -p is only peeked at; if the first word is something else, args stay untouched and that word
    // is read as the nick.
    const bool passive = text::EqualsNoCase(NextWord(peek), "-p");
    if (passive) args = peek;
    const std::string nick(NextWord(args));
    const std::string file(Rest(args));
    if (nick.empty() || file.empty()) {
      host_.Show(display::kErrorMessage, Cat({"/DCC ", word, " nick file"}));
      return true;
    }
    if (file.find("..\\") != std::string::npos || file.find("../") != std::string::npos) {
      host_.Show(display::kErrorMessage,
                 Cat({file, " is an unsupported relative path. DCC Send to ", nick, " cancelled."}));
      host_.ShowSeparator();
      return true;
    }
    std::filesystem::path path(file);
    // A relative name is resolved against the send directory when one is set, otherwise against
    // the working directory.
    if (path.is_relative() && !host_.options().default_dcc_send_path.empty())
      path = std::filesystem::path(host_.options().default_dcc_send_path) / path;
    if (!Exists(path)) {
      host_.Show(display::kErrorMessage, Cat({file, " not found! DCC Send to ", nick, " cancelled."}));
      host_.ShowSeparator();
      return true;
    }
    // The notice goes out before Send, so the peer gets it even if Send then fails.
    host_.SendLine(Cat({"NOTICE ", nick, " :DCC ", word, " ", path.filename().string(), " (",
                        net::DottedText(host_.LocalAddress()), ")"}));
    Send(nick, path, word == "TSEND", passive);
    return true;
  }
  if (word == "GET" || word == "RESUME") {
    const std::string nick(NextWord(args));
    const std::string name(Rest(args));
    auto i = FindWaiting(nick, name);
    if (!i) {
      host_.Show(display::kErrorMessage, Cat({"No DCC offer from ", nick, name.empty() ? "" : " for ", name}));
      return true;
    }
    // The offer is copied before its slot is erased, since w is used afterwards.
    const WaitingOffer w = waiting_[*i];
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(*i));
    const std::filesystem::path target = std::filesystem::path(PlaceFor(w.name).directory) / w.name;
    // RESUME resumes only when the target exists. Otherwise both words start a new receive under a
    // free name that never overwrites.
    if (word == "RESUME" && Exists(target))
      StartReceive(w, target, true, false);
    else
      StartReceive(w, FreePath(target, false), false, false);
    return true;
  }
  if (word == "CHAT" && chats_) {
    const std::string nick(NextWord(args));
    if (nick.empty())
      host_.Show(display::kErrorMessage, "/DCC CHAT nick");
    else
      chats_->ChatCommand(nick);
    return true;
  }
  if (word == "CLOSE") {
    const std::string which(Rest(args));
    bool any = false;
    // Cancels the first running job whose id or nick matches. Only when none matches are the
    // waiting offers from that nick dropped, and only after that is a chat closed.
    for (const Job& j : host_.jobs().jobs()) {
      if (j.ended || (j.id != which && !text::EqualsNoCase(j.nick, which))) continue;
      any = true;
      host_.jobs().Cancel(j.id);
      break;
    }
    if (!any) {
      const auto before = waiting_.size();
      std::erase_if(waiting_, [&](const WaitingOffer& w) { return text::EqualsNoCase(w.nick, which); });
      any = waiting_.size() != before;
    }
    if (!any && chats_) any = chats_->CloseChat(which);
    if (!any) host_.Show(display::kErrorMessage, Cat({"No DCC transfer ", which}));
    return true;
  }
  if (word == "LIST") {
    if (host_.jobs().jobs().empty() && waiting_.empty()) host_.Show(display::kInformation, "No DCC transfers");
    // A job size of 0 prints as "?".
    for (const Job& j : host_.jobs().jobs())
      host_.Show(display::kInformation,
                 Cat({j.id, " ", DirectionText(j.direction), " ", j.nick, " ", j.file, " ",
                      j.size ? SizeText(j.size) : std::string("?"), " ", JobManager::StatusText(j)}));
    for (const WaitingOffer& w : waiting_)
      host_.Show(display::kInformation, Cat({"waiting ", w.nick, " ", w.name, " ",
                                             w.offer.size_known ? SizeText(w.offer.size) : std::string("?")}));
    return true;
  }
  // Unknown words return false so the caller can handle them.
  return false;
}

void DccService::ShowProgress(const Transfer& t) {
  const std::uint64_t rate = t.Rate();
  std::string line =
      Cat({"DCC ", t.job_id(), " ", t.path().filename().string(), " ", t.nick(), ": ", SizeText(t.position())});
  if (t.size() > 0)
    line += Cat({" of ", SizeText(t.size()), " (", std::to_string(t.position() * 100 / t.size()), "%)"});
  line += Cat({", ", SizeText(rate), "/s"});
  // Time left is the remaining bytes over the rate, in whole seconds: 1000000 bytes left at 4000/s
  // gives 250, shown as 0:04:10.
  if (rate > 0 && t.size() > t.position()) line += Cat({", ", TimeLeftText((t.size() - t.position()) / rate), " left"});
  host_.Show(display::kInformation, line);
}

void DccService::Tick() {
  ++ticks_;
  // Expiry runs on every 11th tick, which at one tick a second is every 11 seconds; each FileSend
  // judges its own expiry against the loop clock.
  if (ticks_ % kExpiryTicks == 0) {
    const std::int64_t now = host_.sockets().Loop().NowMs();
    for (std::size_t i = 0; i < transfers_.size(); ++i)
      if (auto* s = dynamic_cast<FileSend*>(transfers_[i].get()); s && s->Expired(now)) s->Cancel();
  }
  // A progress_seconds_ of 0 turns the lines off; with 5, connected unfinished transfers get a
  // line on ticks 5, 10, 15 and so on.
  if (progress_seconds_ > 0 && ticks_ % progress_seconds_ == 0)
    for (const auto& t : transfers_)
      if (!t->finished() && t->connected()) ShowProgress(*t);
}

void DccService::CancelAll() {
  // Cancel only ends each transfer; removal from transfers_ happens later through its posted
  // on_finished.
  for (std::size_t i = 0; i < transfers_.size(); ++i) transfers_[i]->Cancel();
}

}  // namespace torva::dcc
