// SPDX-License-Identifier: Apache-2.0
// Requests to a reader, run on its own thread between watch rounds.
#include "tools/zemgate/requests.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tools/watch_json.hpp"

namespace zemgate {

namespace {

using nlohmann::ordered_json;

// Thrown by the checks below for a request that breaks the rules; answer_request catches it and
// turns what() into a "malformed" reply. Failures of the reader travel in a std::error_code
// instead.
struct Malformed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Decodes pairs of hex digits in either case, with no separators. Empty text gives an empty
// vector, not an error, so a caller that needs at least one byte has to test for that itself, as
// "write" does.
std::vector<uint8_t> from_hex(const std::string& text, const char* key) {
  if (text.size() % 2 != 0) throw Malformed(std::string(key) + " must be hex bytes");
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int value = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = text[i + k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) throw Malformed(std::string(key) + " must be hex bytes");
      // The first digit ends up as the high half: "3f" gives 3, then 3 * 16 + 15 = 63.
      value = value * 16 + d;
    }
    out.push_back(static_cast<uint8_t>(value));
  }
  return out;
}

// Both bounds are inclusive. 5.0 and "5" are refused, since neither is stored as an integer.
long long whole(const nlohmann::json& request, const char* key, long long low, long long high) {
  // The presence test has to come first: operator[] on a const object must not be given a key that
  // is absent.
  if (!request.contains(key)) throw Malformed(std::string("\"") + key + "\" is missing");
  const auto& v = request[key];
  // The type is tested before get, which on a string would throw the JSON library's own exception,
  // and answer_request catches Malformed alone.
  if (!v.is_number_integer() || v.get<long long>() < low || v.get<long long>() > high)
    throw Malformed(std::string("\"") + key + "\" must be a whole number from " + std::to_string(low) + " to " +
                    std::to_string(high));
  return v.get<long long>();
}

std::string text(const nlohmann::json& request, const char* key) {
  if (!request.contains(key)) throw Malformed(std::string("\"") + key + "\" is missing");
  if (!request[key].is_string()) throw Malformed(std::string("\"") + key + "\" must be a string");
  return request[key].get<std::string>();
}

std::string hex(const std::vector<uint8_t>& bytes) { return zemtools::hex(bytes.data(), bytes.size(), ""); }

// The reply to a request that never got to the reader: it carries "error" and no "result". The id
// is null when none could be read, and "op" is left out when it is empty.
ordered_json error_reply(const ordered_json& id, const std::string& op, const char* kind, const std::string& message) {
  ordered_json j;
  j["id"] = id;
  if (!op.empty()) j["op"] = op;
  j["error"] = {{"kind", kind}, {"message", message}};
  return j;
}

#if defined(ZEM_NDEF_TYPE2)
constexpr size_t kMaxNdefBytes = 4096;

// NDEF through zem::NdefTag: the transponder with the UID given (8 bytes: ISO 15693,
// Type 5; another length: Type 2, Ultralight or NTAG21x), else the one in the field.
void ndef(zem::Reader& reader, const std::string& op, const std::optional<std::vector<uint8_t>>& uid,
          const std::vector<uint8_t>& message, ordered_json& reply, std::error_code& ec) {
  zem::NdefTag tag = reader.ndef({0, uid.value_or(std::vector<uint8_t>())});
  std::vector<uint8_t> bytes;
  if (op == "ndef_read") bytes = tag.read_bytes(ec);
  else tag.write_bytes(message, ec);
  // Filled in before ec is looked at, so a failed operation still tells which tag was found. The
  // UID is added only when the request did not name one.
  if (tag.found().type != 0) {
    if (!uid) reply["uid"] = hex(tag.found().uid);
    reply["ndef_type"] = tag.found().type;
  }
  // For a message that does not fit, the reply also gives the tag's room.
  if (ec == zem::errc::ndef_too_large && op == "ndef_write") reply["room"] = tag.room();
  if (ec) return;
  if (op == "ndef_read") reply["message"] = hex(bytes);
  else reply["written"] = message.size();
}
#else
constexpr size_t kMaxNdefBytes = 0;
#endif

}  // namespace

// Checks the envelope (JSON, id, op), then whether this reader accepts the op, then the op's own
// fields, and only then uses the reader. run_reader calls it between two watch calls, so the watch
// waits until it returns.
std::string answer_request(zem::Reader& reader, const ReaderConfig& config, const std::string& payload) {
  // With exceptions turned off, text that is not JSON comes back as a discarded value, tested
  // below.
  const nlohmann::json request = nlohmann::json::parse(payload, nullptr, false);
  ordered_json id = nullptr;
  if (request.is_discarded() || !request.is_object())
    return error_reply(id, "", "malformed", "a request is a JSON object with \"id\" and \"op\"").dump();
  // Echoed with its own type, so 7 stays a number and "7" a string. An id of any other type stays
  // null and is refused like an absent one.
  if (request.contains("id") && (request["id"].is_string() || request["id"].is_number_integer())) id = request["id"];
  if (id.is_null()) return error_reply(id, "", "malformed", "\"id\" (a string or a number) is missing").dump();
  if (!request.contains("op") || !request["op"].is_string())
    return error_reply(id, "", "malformed", "\"op\" is missing").dump();
  const std::string op = request["op"].get<std::string>();
  const auto& ops = request_operations();
  if (std::find(ops.begin(), ops.end(), op) == ops.end())
    return error_reply(id, op, "malformed", "unknown op \"" + op + "\"").dump();
  if (!config.accepts(op))
    return error_reply(id, op, "refused", "reader " + config.name + " does not accept \"" + op + "\" requests").dump();

  ordered_json reply;
  reply["id"] = id;
  reply["op"] = op;
  std::error_code ec;
  try {
    // Checked before the reader is touched, so a bad request changes nothing.
    std::optional<zem::band> band;
    if (request.contains("band")) {
      // The range is only a first sieve: 500 passes it and is refused by the next line.
      const long long b = whole(request, "band", 125, 1356);
      if (b != 125 && b != 1356 && b != 868) throw Malformed("\"band\" is 125, 1356 or 868");
      band = static_cast<zem::band>(b);
    }
    std::optional<std::vector<uint8_t>> uid;
    if (request.contains("uid")) uid = from_hex(text(request, "uid"), "uid");
    std::vector<uint8_t> data;
    long long address = 0;
    long long count = 0;
    bool lock = false;
    if (op == "read") {
      address = whole(request, "address", 0, 0x7FFFFFFF);
      count = whole(request, "count", 1, static_cast<long long>(zem::Reader::kMaxBytes));
    } else if (op == "ndef_write") {
      data = from_hex(text(request, "message"), "message");
      if (data.size() > kMaxNdefBytes) throw Malformed("\"message\" must be at most 4096 bytes");
    } else if (op == "write") {
      address = whole(request, "address", 0, 0x7FFFFFFF);
      data = from_hex(text(request, "data"), "data");
      // Unlike "ndef_write", which lets an empty message through, a write needs at least one byte.
      if (data.empty() || data.size() > zem::Reader::kMaxBytes) throw Malformed("\"data\" must be 1 to 4095 bytes");
      if (request.contains("lock")) {
        if (!request["lock"].is_boolean()) throw Malformed("\"lock\" must be true or false");
        lock = request["lock"].get<bool>();
      }
    }

    // Set for every request, because the same reader serves them all and an earlier one may have
    // chosen another band. Without "band" it is the first configured one.
    reader.set_band(band.value_or(static_cast<zem::band>(config.bands.front())), ec);
    if (!ec) {
      if (op == "identify") {
        const std::vector<uint8_t> found = reader.identify(ec);
        if (!ec) reply["uid"] = hex(found);
      } else if (op == "reader_id") {
        const zem::ReaderId rid = reader.reader_id(ec);
        if (!ec) {
          reply["reader_id"] = rid.id;
          reply["data"] = hex(rid.data);
        }
#if defined(ZEM_NDEF_TYPE2)
      } else if (op == "ndef_read" || op == "ndef_write") {
        ndef(reader, op, uid, data, reply, ec);
#endif
      } else {
        // A UID from the request is used as it stands, without looking at the field first. If
        // identify fails, ec keeps both branches below from running.
        std::vector<uint8_t> target = uid ? *uid : reader.identify(ec);
        if (!ec && op == "read") {
          // The casts lose nothing: whole() has limited address to 0 to 0x7FFFFFFF and count to 1
          // to kMaxBytes.
          const std::vector<uint8_t> bytes = reader.read(static_cast<uint32_t>(address), static_cast<size_t>(count), target, ec);
          if (!ec) reply["data"] = hex(bytes);
        } else if (!ec) {
          reader.write(static_cast<uint32_t>(address), data, target, lock, ec);
          if (!ec) reply["written"] = data.size();
        }
        // Also reported when the read or write failed after identify, so the requester learns
        // which transponder was addressed.
        if (!uid && !target.empty()) reply["uid"] = hex(target);
      }
    }
  } catch (const Malformed& e) {
    // Starts a new reply; the partly filled one is dropped.
    return error_reply(id, op, "malformed", e.what()).dump();
  }
  // A failure of the reader is still an ordinary reply: "result" is then the error's value instead
  // of 0, "export" names its category, and fields already set, such as "uid", stay in.
  reply["result"] = ec ? ec.value() : 0;
  reply["meaning"] = ec ? ec.message() : std::string(zem_result_meaning(0));
  if (ec) reply["export"] = ec.category().name();
  return reply.dump();
}

}  // namespace zemgate
