// Writes the seed corpus of the fuzz targets, one small meaningful input per file, made with the
// project's own encoders: fuzz_seeds <corpus folder> fills <corpus folder>/<target>/.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/packet.h"
#include "net/frame.h"
#include "net/messages.h"
#include "net/variant_codec.h"
#include "ped06900/rentab_contract.h"
#include "rtl/cbor.h"

namespace {

namespace fs = std::filesystem;
using rtl::Variant;

// Set once by main from the command line before any seed is written. Seed builds every path from
// it.
fs::path root;

// Truncates, so a rerun replaces seeds of the same name. A failed write throws, and main turns
// that into exit code 1.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path folder = root / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("não foi possível gravar " + (folder / name).string());
}

// Uses the same framing as AppendFrame, which the frame fuzzer uses to check each payload it is
// handed.
std::string Framed(const std::vector<std::string>& payloads) {
  std::string stream;
  for (const std::string& payload : payloads) net::AppendFrame(stream, payload);
  return stream;
}

// A range row in contract field order, with colour 255 and flag "N".
db::Row Range(const char* key, double start, double end) {
  return {key, start, end, 255.0, "N"};
}

// The second row has null colour and flag, so the seed has missing values as well as set ones.
db::DataPacket Ranges() {
  return {
      ped06900::RangeFieldDefs(),
      {Range("0000000001", 0, 10), {"0000000002", 10.5, 20.25, Variant::Null(), Variant::Null()}}};
}

// One change of each kind. The insert has no before row and the delete no after row. The modify
// lowers key 1's end from 10 to 9.5.
db::DeltaPacket Changes() {
  return {ped06900::RangeFieldDefs(),
          {{db::ChangeKind::Insert, {}, Range("0000000003", 30, 40)},
           {db::ChangeKind::Modify, Range("0000000001", 0, 10), Range("0000000001", 0, 9.5)},
           {db::ChangeKind::Delete, Range("0000000002", 10.5, 20.25), {}}}};
}

std::string Hello(const std::string& object) {
  return net::EncodeHello({net::kProtocolVersion, object, std::nullopt});
}

void FrameSeeds() {
  const std::string packet = db::EncodePacket(Ranges());
  // The first byte is the size, less one, of the chunks in which the stream arrives.
  Seed("frame", "welcome_answer",
       std::string(1, '\xff') +
           Framed({net::EncodeWelcome(ped06900::kServerObjectName),
                   net::EncodeAnswer(1, rtl::VariantArray{0, Variant::FromBytes(packet)})}));
  // The leading byte 2 makes the fuzzer append in 3-byte chunks, so each frame arrives over
  // several appends. The 0xff in welcome_answer gives 256-byte chunks instead.
  Seed("frame", "refusals_in_pieces",
       std::string(1, '\x02') + Framed({net::EncodeRefused(std::nullopt, net::kBadToken, "Token"),
                                        net::EncodeRefused(7, net::kBadArguments, "Argumento")}));
}

// A hand-built map with two entries, "fields" (an empty array) and "rows" (a byte string),
// alongside the EncodeVariant seeds.
void CborSeeds() {
  std::string map;
  rtl::cbor::Writer writer(map);
  writer.MapHeader(2);
  writer.Text("fields");
  writer.ArrayHeader(0);
  writer.Text("rows");
  writer.Bytes("\x01\x02");
  Seed("cbor", "map", map);
  Seed("cbor", "nested",
       net::EncodeVariant(
           rtl::VariantArray{rtl::VariantArray{int64_t{-5000000000}, -1.5}, Variant::Null()}));
  // The length is given explicitly because the bytes contain a zero, which would end a plain C
  // string early.
  Seed("cbor", "half_float", std::string("\xf9\x3c\x00", 3));
}

// Mixes many kinds in one array: an empty Variant, null, a bool, a 32-bit and a 64-bit integer, a
// double, non-ASCII text and bytes holding a zero.
void VariantSeeds() {
  Seed("variant", "every_type",
       net::EncodeVariant(rtl::VariantArray{Variant(), Variant::Null(), true, int32_t{-7},
                                            int64_t{1} << 40, 10.5, "ação",
                                            Variant::FromBytes(std::string("\0\xff", 2))}));
  Seed("variant", "text", net::EncodeVariant("0000000001"));
}

void PacketSeeds() {
  Seed("packet", "ranges", db::EncodePacket(Ranges()));
  Seed("packet", "integer_no_rows",
       db::EncodePacket({{{"QTD", db::FieldType::Integer, 0, db::ProviderFlags::None()}}, {}}));
  Seed("delta", "insert_modify_delete", db::EncodeDelta(Changes()));
}

void FilterSeeds() {
  // These use the contract's field names and QTD, the integer field the filter fuzzer adds, with
  // bracketed names, both quote styles and operators on either side.
  const char* const expressions[] = {
      "NRSEQRENT <> 0000000007",
      "VRPERCINIRENT >= 20 AND VRPERCFIMRENT <= 40",
      "(VRPERCINIRENT < 10 OR QTD = 40) AND NOT [IDBLOQUEIAPED] = 'S'",
      "15.5 > VRCORRENT OR NRSEQRENT = \"A\"",
  };
  // Pre-increment numbers the files expr1 to expr4.
  int n = 0;
  for (const char* expression : expressions)
    Seed("filter", "expr" + std::to_string(++n), expression);
}

void CsvSeeds() {
  // The same names in the same order as RangeFieldNames(';') gives, the import's header line.
  const std::string header = "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n";
  // Mixes CRLF and LF line ends, a blank line, a very large negative value and a long fraction.
  Seed("csv", "ranges",
       "\xEF\xBB\xBF" + header +
           "0000000001;0.1;10.005;16777215;S\r\n\n0000000002;-1e+300;-3.3333333333333335;0;N\n");
  // Empty colour and flag cells, to seed missing values.
  Seed("csv", "missing_values", header + "0000000003;;20;;\n");
}

void ServerSeeds() {
  const std::string object = ped06900::kServerObjectName;
  // The delta goes in as a Variant because it travels as SetRentab's call argument.
  const Variant delta = db::EncodeDeltaVariant(
      {ped06900::RangeFieldDefs(), {{db::ChangeKind::Insert, {}, Range("0000000001", 0, 10)}}});
  Seed("server", "read_calls",
       Framed({Hello(object), net::EncodeCall(1, ped06900::kGetRentab, {}),
               net::EncodeCall(2, ped06900::kGetSeq, {}),
               net::EncodeCall(3, ped06900::kGetIntervalo, {15.0})}));
  Seed("server", "save",
       Framed({Hello(object), net::EncodeCall(1, ped06900::kSetRentab, {delta})}));
  // An unknown method, GetIntervalo given text instead of a number, and GetSeq given an argument
  // where read_calls passes none.
  Seed("server", "refused_calls",
       Framed({Hello(object), net::EncodeCall(1, "Nada", {}),
               net::EncodeCall(2, ped06900::kGetIntervalo, {"15"}),
               net::EncodeCall(3, ped06900::kGetSeq, {1})}));
  Seed("server", "unknown_object", Framed({Hello("outro.objeto")}));
}

}  // namespace

// Exit code 2 means wrong usage; exit code 1 means a seed could not be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: fuzz_seeds <pasta do corpus>\n");
    return 2;
  }
  root = argv[1];
  // Each group writes its own folder. The first failure stops the rest.
  try {
    FrameSeeds();
    CborSeeds();
    VariantSeeds();
    PacketSeeds();
    FilterSeeds();
    CsvSeeds();
    ServerSeeds();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
