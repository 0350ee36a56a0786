/*
 * Encodes and decodes the protocol's messages as CBOR arrays whose first element is a text tag:
 * "hello", "call", "welcome", "answer" or "refused". Each encoder writes one such array into a
 * string through a Writer, and EncodeAnswerFrame also fills in the frame's length header.
 * DecodeMessage checks the array and its tag for most decoders and turns CBOR errors into
 * ProtocolError. Calls instead go through CallDecoder, which validates the whole message up front
 * and builds argument values only on request, within a size budget.
 */
#include "net/messages.h"

#include <limits>

#include "net/errors.h"
#include "net/frame.h"
#include "net/variant_codec.h"
#include "rtl/cbor.h"

namespace net {

using rtl::cbor::Kind;
using rtl::cbor::Reader;
using rtl::cbor::Writer;

// Four elements: tag, version, object name, then a credentials map (user, password, optional
// token), a bare token text or null. DecodeHello reads a map there only when the version is
// kLoginProtocolVersion, so credentials sent with any other version fail to decode.
std::string EncodeHello(const HelloMessage& hello) {
  std::string out;
  Writer w(out);
  w.ArrayHeader(4);
  w.Text("hello");
  w.Int(hello.version);
  w.Text(hello.serverName);
  if (hello.credentials) {
    w.MapHeader(hello.token ? 3 : 2);
    w.Text("user");
    w.Text(hello.credentials->user);
    w.Text("password");
    w.Text(hello.credentials->password);
    if (hello.token) {
      w.Text("token");
      w.Text(*hello.token);
    }
  } else if (hello.token)
    w.Text(*hello.token);
  else
    w.Null();
  return out;
}

std::string EncodeCall(uint64_t id, std::string_view method, const rtl::VariantArray& args) {
  std::string out;
  Writer w(out);
  w.ArrayHeader(4);
  w.Text("call");
  w.UInt(id);
  w.Text(method);
  // The arguments form a nested array, so the message always has four elements whatever the
  // argument count.
  w.ArrayHeader(args.size());
  for (const auto& arg : args) WriteVariant(w, arg);
  return out;
}

std::string EncodeWelcome(std::string_view serverName, const std::optional<Identity>& identity) {
  std::string out;
  Writer w(out);
  // Two elements without an identity, three with one; DecodeServerMessage tells the cases apart by
  // this count alone.
  w.ArrayHeader(identity ? 3 : 2);
  w.Text("welcome");
  w.Text(serverName);
  if (identity) {
    w.MapHeader(2);
    w.Text("user");
    w.Text(identity->user);
    w.Text("role");
    w.Text(identity->role);
  }
  return out;
}

std::string EncodeAnswer(uint64_t id, const rtl::Variant& value) {
  std::string out;
  Writer w(out);
  w.ArrayHeader(3);
  w.Text("answer");
  w.UInt(id);
  WriteVariant(w, value);
  return out;
}

namespace {

// Room enough for the value's encoding, give or take a few bytes a scalar.
size_t EncodedSizeHint(const rtl::Variant& value) {
  // Nine bytes covers the longest CBOR head, one initial byte plus an eight-byte argument. A
  // 100-byte string hints 109, and an array of two such strings hints 9 + 109 + 109 = 227.
  switch (value.Type()) {
    case rtl::VarType::String:
      return 9 + value.StringRef().size();
    case rtl::VarType::Bytes:
      return 9 + value.AsBytes().size();
    case rtl::VarType::Array: {
      size_t size = 9;
      for (const auto& item : value.AsArray()) size += EncodedSizeHint(item);
      return size;
    }
    default:
      return 9;
  }
}

}  // namespace

std::string EncodeAnswerFrame(uint64_t id, const rtl::Variant& value) {
  // The string starts with kFrameHeaderSize zero bytes so the Writer appends the message after
  // them; the header is overwritten once the message's size is known. The extra 32 reserved bytes
  // cover the tag and the id.
  std::string out(kFrameHeaderSize, '\0');
  out.reserve(kFrameHeaderSize + 32 + EncodedSizeHint(value));
  Writer w(out);
  w.ArrayHeader(3);
  w.Text("answer");
  w.UInt(id);
  WriteVariant(w, value);
  const size_t size = out.size() - kFrameHeaderSize;
  if (size > std::numeric_limits<uint32_t>::max())
    throw ProtocolError("Mensagem grande demais para um quadro");
  // The size is written most significant byte first. With a four-byte header, a size of 300 gives
  // 00 00 01 2C.
  for (size_t i = 0; i < kFrameHeaderSize; ++i)
    out[i] = static_cast<char>(size >> (8 * (kFrameHeaderSize - 1 - i)));
  return out;
}

std::string EncodeRefused(std::optional<uint64_t> id, std::string_view code,
                          std::string_view message) {
  std::string out;
  Writer w(out);
  w.ArrayHeader(4);
  w.Text("refused");
  // Null marks a refusal not tied to any call, such as one of a hello or of a connection.
  if (id)
    w.UInt(*id);
  else
    w.Null();
  w.Text(code);
  w.Text(message);
  return out;
}

namespace {

// Runs body over a reader positioned inside the message array, whose element count and kind it
// checks first; turns every CBOR failure into a ProtocolError and insists on no trailing bytes.
template <typename Body>
auto DecodeMessage(std::string_view bytes, Body body) {
  try {
    Reader r(bytes);
    if (r.Peek() != Kind::Array) throw ProtocolError("Mensagem não é uma lista");
    const uint64_t count = r.EnterArray();
    // An empty array is rejected here, before any tag is read; the count is passed to body so each
    // kind checks its own length.
    if (count == 0 || r.Peek() != Kind::Text) throw ProtocolError("Mensagem sem tipo");
    const std::string kind(r.ReadText());
    auto result = body(r, kind, count);
    r.Leave();
    // Bytes left after the message array make the whole message malformed, even when the array
    // itself decoded.
    r.ExpectEnd();
    return result;
  } catch (const rtl::cbor::CborError& e) {
    throw ProtocolError("Mensagem malformada: " + e.Message());
  }
}

void Expect(bool condition, const char* what) {
  if (!condition) throw ProtocolError(std::string("Mensagem malformada: ") + what);
}

// Only the unsigned major type is accepted, so a negative id is a protocol error rather than a
// wrapped value.
uint64_t ReadId(Reader& r) {
  Expect(r.Peek() == Kind::Unsigned, "identificador de chamada inválido");
  return r.ReadUInt();
}

// A small map of text keys to text values (at most 8 entries).
std::vector<std::pair<std::string, std::string>> ReadTextMap(Reader& r, const char* what) {
  Expect(r.Peek() == Kind::Map, what);
  const uint64_t count = r.EnterMap();
  // The entry cap bounds what a map from an unauthenticated hello can make the server allocate.
  Expect(count <= 8, what);
  std::vector<std::pair<std::string, std::string>> entries;
  for (uint64_t i = 0; i < count; ++i) {
    Expect(r.Peek() == Kind::Text, what);
    std::string key(r.ReadText());
    Expect(r.Peek() == Kind::Text, what);
    entries.emplace_back(std::move(key), std::string(r.ReadText()));
  }
  r.Leave();
  return entries;
}

}  // namespace

HelloMessage DecodeHello(std::string_view bytes) {
  return DecodeMessage(bytes, [](Reader& r, const std::string& kind, uint64_t count) {
    Expect(kind == "hello" && count == 4, "esperava-se hello");
    HelloMessage hello;
    Expect(r.Peek() == Kind::Unsigned, "versão inválida");
    hello.version = r.ReadInt();
    Expect(r.Peek() == Kind::Text, "nome do objeto inválido");
    hello.serverName = r.ReadText();
    // The version chooses how the fourth element is read. A repeated key in the map overwrites the
    // earlier value, and any key other than user, password or token refuses the hello.
    if (hello.version == kLoginProtocolVersion) {
      hello.credentials = Credentials{};
      for (const auto& [key, text] : ReadTextMap(r, "credenciais inválidas")) {
        if (key == "user")
          hello.credentials->user = text;
        else if (key == "password")
          hello.credentials->password = text;
        else if (key == "token")
          hello.token = text;
        else
          throw ProtocolError("credenciais inválidas: campo desconhecido");
      }
    } else if (r.Peek() == Kind::Null) {
      r.ReadNull();
    } else {
      Expect(r.Peek() == Kind::Text, "token inválido");
      hello.token = std::string(r.ReadText());
    }
    return hello;
  });
}

size_t DecodeBudget(size_t frameBytes) {
  // A 1000-byte frame gets 65536 + 4000 = 69536 bytes to decode into.
  return 64 * 1024 + 4 * frameBytes;
}

CallDecoder::CallDecoder(std::string_view bytes) : args_(bytes) {
  try {
    Expect(args_.Peek() == Kind::Array, "mensagem não é uma lista");
    Expect(args_.EnterArray() == 4 && args_.Peek() == Kind::Text && args_.ReadText() == "call",
           "esperava-se call");
    id_ = ReadId(args_);
    Expect(args_.Peek() == Kind::Text, "nome do método inválido");
    method_ = args_.ReadText();
    Expect(args_.Peek() == Kind::Array, "argumentos não são uma lista");
    count_ = args_.EnterArray();
    // The whole message is well formed before anything is said of it; skipping allocates
    // nothing, however many items it holds.
    Reader rest = args_;
    for (uint64_t i = 0; i < count_; ++i) rest.Skip();
    rest.Leave();
    rest.Leave();
    rest.ExpectEnd();
  } catch (const rtl::cbor::CborError& e) {
    throw ProtocolError("Mensagem malformada: " + e.Message());
  }
}

std::vector<rtl::VarType> CallDecoder::ArgumentTypes() const {
  std::vector<rtl::VarType> types;
  try {
    Reader r = args_;
    for (uint64_t i = 0; i < count_; ++i) {
      // Integers are read, not skipped, so their case continues past the Skip below. 70000 fits in
      // int32 and gives Int32, while 3000000000 does not and gives Int64. A map argument is
      // rejected.
      switch (r.Peek()) {
        case Kind::Unsigned:
        case Kind::Negative: {
          const int64_t n = r.ReadInt();
          types.push_back(n == static_cast<int32_t>(n) ? rtl::VarType::Int32 : rtl::VarType::Int64);
          continue;
        }
        case Kind::Float:
          types.push_back(rtl::VarType::Double);
          break;
        case Kind::False:
        case Kind::True:
          types.push_back(rtl::VarType::Boolean);
          break;
        case Kind::Null:
          types.push_back(rtl::VarType::Null);
          break;
        case Kind::Undefined:
          types.push_back(rtl::VarType::Empty);
          break;
        case Kind::Text:
          types.push_back(rtl::VarType::String);
          break;
        case Kind::Bytes:
          types.push_back(rtl::VarType::Bytes);
          break;
        case Kind::Array:
          types.push_back(rtl::VarType::Array);
          break;
        case Kind::Map:
          throw ProtocolError("Mapa CBOR onde se esperava um valor");
      }
      r.Skip();
    }
  } catch (const rtl::cbor::CborError& e) {
    throw ProtocolError("Mensagem malformada: " + e.Message());
  }
  return types;
}

rtl::VariantArray CallDecoder::Arguments(size_t budget) const {
  try {
    Reader r = args_;
    // The count is checked against the budget before reserve, so an argument array that claims
    // more items than the budget can hold cannot force a large allocation. ReadVariant is then
    // held to the same budget.
    if (count_ > budget / sizeof(rtl::Variant))
      throw ProtocolError("Mensagem cara demais para decodificar");
    rtl::VariantArray args;
    args.reserve(count_);
    for (uint64_t i = 0; i < count_; ++i) args.push_back(ReadVariant(r, budget));
    return args;
  } catch (const rtl::cbor::CborError& e) {
    throw ProtocolError("Mensagem malformada: " + e.Message());
  }
}

CallMessage DecodeCall(std::string_view bytes) {
  const CallDecoder decoder(bytes);
  return CallMessage{decoder.Id(), decoder.Method(), decoder.Arguments(DecodeBudget(bytes.size()))};
}

ServerMessage DecodeServerMessage(std::string_view bytes) {
  return DecodeMessage(bytes, [](Reader& r, const std::string& kind, uint64_t count) {
    ServerMessage m;
    if (kind == "welcome") {
      Expect((count == 2 || count == 3) && r.Peek() == Kind::Text, "welcome inválido");
      m.kind = ServerMessage::Kind::Welcome;
      m.serverName = r.ReadText();
      if (count == 3) {
        m.identity = Identity{};
        // Unlike the hello's map, unknown keys here are ignored; a key that is missing leaves its
        // field empty.
        for (const auto& [key, text] : ReadTextMap(r, "welcome inválido")) {
          if (key == "user") m.identity->user = text;
          if (key == "role") m.identity->role = text;
        }
      }
    } else if (kind == "answer") {
      Expect(count == 3, "answer inválido");
      m.kind = ServerMessage::Kind::Answer;
      m.id = ReadId(r);
      m.value = ReadVariant(r);
    } else if (kind == "refused") {
      Expect(count == 4, "refused inválido");
      m.kind = ServerMessage::Kind::Refused;
      // The refused id is either null or an unsigned id, mirroring EncodeRefused.
      if (r.Peek() == Kind::Null)
        r.ReadNull();
      else
        m.id = ReadId(r);
      Expect(r.Peek() == Kind::Text, "código de recusa inválido");
      m.code = r.ReadText();
      Expect(r.Peek() == Kind::Text, "texto de recusa inválido");
      m.message = r.ReadText();
    } else {
      throw ProtocolError("Mensagem de tipo desconhecido");
    }
    return m;
  });
}

}  // namespace net
