#pragma once
// Capability negotiation (CAP LS 302) and SASL at registration.
//
// The client sends "CAP LS 302" before NICK and USER; a server that knows CAP holds the
// registration until "CAP END", one that does not ignores the line and registers as
// always, so registration never waits on it. Only capabilities this client understands
// are requested; SASL runs when the profile names a mechanism and the server offers it,
// and registration goes on after a failure unless the profile asks to disconnect.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace torva::irc {

struct SaslSettings {
  std::string mechanism;  // "PLAIN", "EXTERNAL" or empty for none
  std::string account;
  std::string password;  // plain text in memory; scrambled in the profile; never shown
  bool disconnect_on_failure = false;
};

// A shown line: an error (category "error") or a notice.
struct CapLine {
  bool error = false;
  std::string text;
};

class CapNegotiation {
 public:
  explicit CapNegotiation(SaslSettings sasl = {}) : sasl_(std::move(sasl)) {}

  // The capabilities asked for when offered.
  static const std::vector<std::string_view>& Wanted();

  // The first line, sent before the registration lines.
  std::string Begin();

  // What one server line of the negotiation asks of the session.
  struct Step {
    std::vector<std::string> send;  // protocol lines, in order
    std::vector<CapLine> show;
    bool disconnect = false;
  };
  // Whether a line with this command word belongs to the negotiation (CAP, AUTHENTICATE,
  // 900-908); `params` are its parameters after the command, the trailing one last.
  static bool Handles(std::string_view command);
  Step Handle(std::string_view command, const std::vector<std::string>& params);

  bool enabled(std::string_view capability) const { return enabled_.count(std::string(capability)) > 0; }
  const std::set<std::string>& enabled_set() const { return enabled_; }
  bool finished() const { return ended_; }
  bool logged_in() const { return logged_in_; }
  const std::string& account() const { return account_name_; }

  // The SASL PLAIN response, base64 of "authzid NUL authcid NUL password", cut into
  // AUTHENTICATE lines of at most 400 characters ("+" after an exact multiple).
  static std::vector<std::string> PlainResponse(std::string_view account, std::string_view password);

 private:
  void OnList(const std::vector<std::string>& params, bool is_new, Step& step);
  void Request(const std::vector<std::string>& caps, Step& step);
  void StartSaslOrEnd(Step& step);
  void End(Step& step);

  SaslSettings sasl_;
  std::set<std::string> offered_;
  std::set<std::string> enabled_;
  std::vector<std::string> pending_ask_;  // from LS lines that said more was coming
  std::size_t requests_out_ = 0;          // REQ lines not yet answered
  bool sasl_running_ = false;
  bool sasl_done_ = false;
  bool ended_ = false;
  bool logged_in_ = false;
  std::string account_name_;
};

}  // namespace torva::irc
