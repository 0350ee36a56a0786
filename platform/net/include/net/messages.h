#pragma once
// The messages exchanged by a client and the object server, each a CBOR array whose first
// element names its kind:
//   client -> server  ["hello", 1, server_name, token_or_null]
//                     ["hello", 2, server_name, {"user": u, "password": p[, "token": t]}]
//                     ["call", id, method, [args]]   (ids are unsigned 64-bit integers)
//   server -> client  ["welcome", server_name]   (answer to version 1)
//                     ["welcome", server_name, {"user": u, "role": r}]   (answer to version 2)
//                     ["answer", id, value]   ["refused", id_or_null, code, message]
// Encode* return the message's CBOR bytes (unframed). Decode* accept exactly one message of the
// expected shape and raise ProtocolError for anything else.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/cbor.h"
#include "rtl/variant.h"

namespace net {

inline constexpr int64_t kProtocolVersion = 1;
// The hello with a user name and password, for servers that keep named users.
inline constexpr int64_t kLoginProtocolVersion = 2;

// Refusal codes.
inline constexpr const char* kNoSuchObject = "no-such-object";
inline constexpr const char* kNoSuchMethod = "no-such-method";
inline constexpr const char* kBadArguments = "bad-arguments";
inline constexpr const char* kBadToken = "bad-token";
inline constexpr const char* kThrottled = "throttled";
inline constexpr const char* kBusy = "busy";
inline constexpr const char* kTlsRequired = "tls-required";
inline constexpr const char* kLoginRequired = "login-required";
inline constexpr const char* kBadLogin = "bad-login";
inline constexpr const char* kProtocol = "protocol";
inline constexpr const char* kInternal = "internal";

struct Credentials {
  std::string user;
  std::string password;
};

// version kProtocolVersion carries no credentials; kLoginProtocolVersion always does.
struct HelloMessage {
  int64_t version = kProtocolVersion;
  std::string serverName;
  std::optional<std::string> token;
  std::optional<Credentials> credentials = std::nullopt;
};

// Who a connection logged in as, told in the welcome to a version 2 hello.
struct Identity {
  std::string user;
  std::string role;
};

struct CallMessage {
  uint64_t id = 0;
  std::string method;
  rtl::VariantArray args;
};

// What a client may receive.
struct ServerMessage {
  enum class Kind { Welcome, Answer, Refused };
  Kind kind = Kind::Welcome;
  std::string serverName;            // Welcome
  std::optional<Identity> identity;  // Welcome to a version 2 hello
  std::optional<uint64_t> id;        // Answer (always), Refused (when it concerns a call)
  rtl::Variant value;                // Answer
  std::string code;                  // Refused
  std::string message;               // Refused
};

std::string EncodeHello(const HelloMessage& hello);
std::string EncodeCall(uint64_t id, std::string_view method, const rtl::VariantArray& args);
std::string EncodeWelcome(std::string_view serverName,
                          const std::optional<Identity>& identity = std::nullopt);
std::string EncodeAnswer(uint64_t id, const rtl::Variant& value);
// The same answer as a whole frame (header and payload), built in one buffer so a large value is
// copied once. Raises ProtocolError when it does not fit a frame.
std::string EncodeAnswerFrame(uint64_t id, const rtl::Variant& value);
std::string EncodeRefused(std::optional<uint64_t> id, std::string_view code,
                          std::string_view message);

HelloMessage DecodeHello(std::string_view bytes);
// Decodes a whole call within DecodeBudget of its size.
CallMessage DecodeCall(std::string_view bytes);

// The most memory that decoding a message of frameBytes may take: a small multiple of it.
size_t DecodeBudget(size_t frameBytes);

// A call read in steps, so that a server refuses it before paying for its arguments. The
// constructor reads the id, the method and the argument count, and checks that the whole
// message is well formed (trailing bytes included) without building anything; ArgumentTypes()
// tells each argument's type from its encoding; Arguments() builds them, refusing a call whose
// decoded size would pass budget bytes. Each raises ProtocolError. bytes must outlive the
// decoder.
class CallDecoder {
 public:
  explicit CallDecoder(std::string_view bytes);
  uint64_t Id() const { return id_; }
  const std::string& Method() const { return method_; }
  uint64_t ArgumentCount() const { return count_; }
  std::vector<rtl::VarType> ArgumentTypes() const;
  rtl::VariantArray Arguments(size_t budget) const;

 private:
  rtl::cbor::Reader args_;  // at the first argument
  uint64_t id_ = 0;
  std::string method_;
  uint64_t count_ = 0;
};
ServerMessage DecodeServerMessage(std::string_view bytes);

}  // namespace net
