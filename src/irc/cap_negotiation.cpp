/*
 * Drives IRCv3 capability negotiation and SASL login during registration. Each server CAP,
 * AUTHENTICATE or 900-908 line becomes a Step holding lines to send, lines to show and a
 * disconnect flag. Begin's CAP LS starts the exchange. LS and NEW lines feed OnList, which uses
 * Request to ask for wanted capabilities that are not yet enabled, and requests_out_ counts the
 * REQ lines until an ACK or NAK answers each one. StartSaslOrEnd then sends either AUTHENTICATE
 * with the mechanism or CAP END. The SASL numerics close the exchange through End, which sends CAP
 * END at most once because ended_ guards it.
 */
#include "irc/cap_negotiation.h"

#include <algorithm>

#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::irc {

namespace {

// Largest payload of one AUTHENTICATE line. A response whose length is exactly this or a multiple
// of it is followed by "AUTHENTICATE +" so the server knows it has ended.
constexpr std::size_t kAuthenticateChunk = 400;

// Standard padded base64: each 3 bytes give 4 characters, and a remainder of 1 or 2 bytes gives 2
// or 3 characters plus "=" padding up to 4. "Ma" gives "TWE=" and "M" gives "TQ==".
std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // i + 2 < size keeps the loop to whole 3-byte groups, leaving up to two trailing bytes for the
  // tail below.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    // With only one leftover byte, the third character is padding too.
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// "sasl=PLAIN,EXTERNAL" -> "sasl"
std::string_view CapName(std::string_view token) { return token.substr(0, token.find('=')); }

// Splits on single spaces and drops the empty words that runs of spaces make, so "a  b" gives "a"
// and "b".
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.emplace_back(text.substr(at, end - at));
    // When no space is left, end is the size, so at moves past the end and the loop stops.
    at = end + 1;
  }
  return words;
}

// Whether a "sasl=PLAIN,EXTERNAL" token lists the mechanism; a bare "sasl" lists none,
// so any may be tried.
bool MechanismOffered(std::string_view token, std::string_view mechanism) {
  const auto eq = token.find('=');
  if (eq == std::string_view::npos) return true;
  std::string_view list = token.substr(eq + 1);
  while (!list.empty()) {
    const auto comma = std::min(list.find(','), list.size());
    if (text::EqualsNoCase(list.substr(0, comma), mechanism)) return true;
    // The min keeps the last mechanism, which has no comma after it, from removing past the end of
    // the list.
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return false;
}

}  // namespace

const std::vector<std::string_view>& CapNegotiation::Wanted() {
  // What this client reads: tags are parsed and skipped, server-time gives the time of a
  // line, cap-notify keeps the list current, member lists take "@+nick", and the member
  // models follow AWAY, ACCOUNT and CHGHOST lines and the account in a JOIN.
  static const std::vector<std::string_view> wanted = {"account-notify", "away-notify",  "cap-notify",   "chghost",
                                                       "extended-join",  "message-tags", "multi-prefix", "server-time"};
  return wanted;
}

// Version 302 asks for the multi-line LS form and for capability values such as the sasl mechanism
// list.
std::string CapNegotiation::Begin() { return "CAP LS 302"; }

bool CapNegotiation::Handles(std::string_view command) {
  if (text::EqualsNoCase(command, "CAP") || text::EqualsNoCase(command, "AUTHENTICATE")) return true;
  // The numerics 900 to 908 are compared as three characters, so neither "909" nor "90" is taken.
  return command.size() == 3 && command[0] == '9' && command[1] == '0' && command[2] >= '0' && command[2] <= '8';
}

std::vector<std::string> CapNegotiation::PlainResponse(std::string_view account, std::string_view password) {
  // The account fills both the authorization and the authentication identity.
  std::string raw(account);
  raw += '\0';
  raw += account;
  raw += '\0';
  raw += password;
  const std::string encoded = Base64(raw);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < encoded.size(); at += kAuthenticateChunk)
    lines.push_back("AUTHENTICATE " + encoded.substr(at, kAuthenticateChunk));
  // A 1000-character encoding goes out as 400, 400 and 200 with no "+" line. An 800-character one
  // goes out as 400, 400 and then "AUTHENTICATE +".
  if (encoded.empty() || encoded.size() % kAuthenticateChunk == 0) lines.emplace_back("AUTHENTICATE +");
  return lines;
}

// Each REQ line is counted in requests_out_, because the server answers each one with its own ACK
// or NAK.
void CapNegotiation::Request(const std::vector<std::string>& caps, Step& step) {
  if (caps.empty()) return;
  std::string line = "CAP REQ :";
  for (const auto& c : caps) {
    // Before a cap that would take the line past 400 characters is added, the line so far is sent
    // without its trailing space and a new line is begun.
    if (line.size() + c.size() + 1 > 400) {  // a server line holds 512 bytes in all
      line.pop_back();
      step.send.push_back(line);
      ++requests_out_;
      line = "CAP REQ :";
    }
    line += c;
    line += ' ';
  }
  line.pop_back();
  step.send.push_back(line);
  ++requests_out_;
}

void CapNegotiation::OnList(const std::vector<std::string>& params, bool is_new, Step& step) {
  // params: nick, LS|NEW, ["*",] list
  const bool more = params.size() >= 4 && params[2] == "*";
  std::vector<std::string> ask;
  for (const auto& token : Words(params.back())) {
    const std::string name(CapName(token));
    offered_.insert(name);
    const auto& wanted = Wanted();
    const bool want = std::find(wanted.begin(), wanted.end(), name) != wanted.end() ||
                      (name == "sasl" && !sasl_.mechanism.empty() && MechanismOffered(token, sasl_.mechanism));
    // Already enabled capabilities are not asked for again, which matters for NEW lines arriving
    // after registration.
    if (want && !enabled_.count(name)) ask.push_back(name);
  }
  // Wanted names from continued LS lines wait in pending_ask_, so the whole request goes out once
  // the last line arrives.
  if (more && !is_new) {
    pending_ask_.insert(pending_ask_.end(), ask.begin(), ask.end());
    return;  // the list goes on in the next line
  }
  if (!is_new) {
    ask.insert(ask.begin(), pending_ask_.begin(), pending_ask_.end());
    pending_ask_.clear();
  }
  Request(ask, step);
  // Only the final LS line can move negotiation on: when nothing was requested, SASL or CAP END
  // follows at once. A NEW line never ends negotiation here.
  if (!is_new && requests_out_ == 0) StartSaslOrEnd(step);
}

void CapNegotiation::StartSaslOrEnd(Step& step) {
  if (ended_) return;
  if (!sasl_done_ && !sasl_running_ && enabled_.count("sasl") && !sasl_.mechanism.empty()) {
    sasl_running_ = true;
    step.send.push_back("AUTHENTICATE " + text::UpperAZ(sasl_.mechanism));
    return;
  }
  End(step);
}

void CapNegotiation::End(Step& step) {
  if (ended_) return;
  ended_ = true;
  step.send.emplace_back("CAP END");
}

CapNegotiation::Step CapNegotiation::Handle(std::string_view command, const std::vector<std::string>& params) {
  Step step;
  if (text::EqualsNoCase(command, "CAP")) {
    if (params.size() < 3) return step;
    const std::string sub = text::UpperAZ(params[1]);
    if (sub == "LS") {
      OnList(params, false, step);
    } else if (sub == "NEW") {
      OnList(params, true, step);
    } else if (sub == "ACK" || sub == "NAK") {
      // A leading "-" marks a capability the server turned off, and an ACK erases it from
      // enabled_. A NAK leaves enabled_ unchanged.
      for (const auto& token : Words(params.back())) {
        std::string_view name = token;
        const bool removed = !name.empty() && name.front() == '-';
        if (removed) name.remove_prefix(1);
        if (sub == "ACK" && !removed)
          enabled_.insert(std::string(name));
        else if (sub == "ACK")
          enabled_.erase(std::string(name));
      }
      if (sub == "ACK") step.show.push_back({false, "Capabilities: " + params.back()});
      // Each ACK or NAK answers one REQ line. The guard keeps an unrequested reply from wrapping
      // the unsigned count.
      if (requests_out_ > 0) --requests_out_;
      // When the last outstanding request is answered, SASL starts or CAP END is sent. After End,
      // later ACKs for NEW only change enabled_.
      if (requests_out_ == 0 && !ended_) StartSaslOrEnd(step);
    } else if (sub == "DEL") {
      // DEL tokens may carry values, so only the name before "=" is removed.
      for (const auto& token : Words(params.back())) {
        enabled_.erase(std::string(CapName(token)));
        offered_.erase(std::string(CapName(token)));
      }
    }
    return step;
  }
  if (text::EqualsNoCase(command, "AUTHENTICATE")) {
    // Only the server's "+" prompt during a running SASL exchange gets an answer.
    if (!sasl_running_ || params.empty() || params.back() != "+") return step;
    if (text::EqualsNoCase(sasl_.mechanism, "PLAIN")) {
      step.send = PlainResponse(sasl_.account, sasl_.password);
    } else {
      step.send.emplace_back("AUTHENTICATE +");  // EXTERNAL: the certificate says who we are
    }
    return step;
  }
  // 900-908: the trailing parameter is the server's own text.
  const std::string text = params.empty() ? std::string() : params.back();
  if (command == "900") {
    logged_in_ = true;
    // The third parameter is taken as the account name. With fewer parameters the previous name is
    // kept.
    if (params.size() >= 3) account_name_ = params[2];
    step.show.push_back({false, text});
    return step;
  }
  if (command == "901") {
    logged_in_ = false;
    step.show.push_back({false, text});
    return step;
  }
  if (command == "903") {
    sasl_running_ = false;
    sasl_done_ = true;
    step.show.push_back({false, text.empty() ? "SASL authentication successful" : text});
    End(step);
    return step;
  }
  if (command == "902" || command == "904" || command == "905" || command == "906" || command == "908") {
    if (command == "908") return step;  // the list of mechanisms; 904 follows
    sasl_running_ = false;
    sasl_done_ = true;
    step.show.push_back({true, text::Cat({"SASL ", text::UpperAZ(sasl_.mechanism), " failed: ", text})});
    // The failure is always shown. When disconnect_on_failure is set, CAP END is not sent and the
    // session is asked to disconnect instead.
    if (sasl_.disconnect_on_failure) {
      step.disconnect = true;
      return step;
    }
    End(step);
    return step;
  }
  if (command == "907") {  // already authenticated
    sasl_running_ = false;
    sasl_done_ = true;
    End(step);
  }
  return step;
}

}  // namespace torva::irc
