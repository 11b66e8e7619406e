#include "method_codec.h"

#include <bit>
#include <cstring>

namespace aerolux::codec {
namespace {

enum Tag : std::uint8_t {
  kNull = 0x00,
  kFalse = 0x01,
  kTrue = 0x02,
  kInteger = 0x03,
  kDouble = 0x04,
  kString = 0x05,
  kByteList = 0x06,
  kList = 0x07,
  kMap = 0x08,
};

// --- writing ---------------------------------------------------------------------------------

void writeVarint(std::uint64_t number, ByteList& out) {
  while (number >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(number | 0x80));
    number >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(number));
}

void writeBytes(std::span<const std::uint8_t> bytes, ByteList& out) {
  writeVarint(bytes.size(), out);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void writeText(std::string_view text, ByteList& out) {
  if (!isValidUtf8(text)) throw CodecError("string is not valid UTF-8");
  out.push_back(kString);
  writeBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, out);
}

void writeValue(const EncodableValue& value, ByteList& out, int depth) {
  if (depth > kMaxDepth) throw CodecError("value nested too deeply");
  struct Writer {
    ByteList& out;
    int depth;
    void operator()(std::monostate) const { out.push_back(kNull); }
    void operator()(bool flag) const { out.push_back(flag ? kTrue : kFalse); }
    void operator()(std::int64_t number) const {
      out.push_back(kInteger);
      // Zigzag keeps small negative numbers short.
      const auto bits = static_cast<std::uint64_t>(number);
      writeVarint((bits << 1) ^ (number < 0 ? ~std::uint64_t{0} : 0), out);
    }
    void operator()(double number) const {
      out.push_back(kDouble);
      const auto bits = std::bit_cast<std::uint64_t>(number);
      for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    void operator()(const std::string& text) const { writeText(text, out); }
    void operator()(const ByteList& bytes) const {
      out.push_back(kByteList);
      writeBytes(bytes, out);
    }
    void operator()(const EncodableList& list) const {
      out.push_back(kList);
      writeVarint(list.size(), out);
      for (const auto& item : list) writeValue(item, out, depth + 1);
    }
    void operator()(const EncodableMap& map) const {
      out.push_back(kMap);
      writeVarint(map.size(), out);
      for (const auto& [key, item] : map) {
        writeValue(key, out, depth + 1);
        writeValue(item, out, depth + 1);
      }
    }
  };
  std::visit(Writer{out, depth}, static_cast<const EncodableValue::Variant&>(value));
}

// --- reading ---------------------------------------------------------------------------------

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }
  bool atEnd() const { return position_ == bytes_.size(); }

  [[noreturn]] void fail(const char* what) const {
    throw CodecError(std::string(what) + " at byte " + std::to_string(position_));
  }

  std::uint8_t byte() {
    if (atEnd()) fail("message truncated");
    return bytes_[position_++];
  }

  std::span<const std::uint8_t> take(std::uint64_t count) {
    // Compared before anything is allocated: a length field cannot ask for more than is there.
    if (count > remaining()) fail("length exceeds the message");
    auto part = bytes_.subspan(position_, static_cast<std::size_t>(count));
    position_ += static_cast<std::size_t>(count);
    return part;
  }

  // Unsigned LEB128, at most 64 bits, in its shortest form only, so that every number has
  // exactly one encoding.
  std::uint64_t varint() {
    std::uint64_t number = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t next = byte();
      if (shift == 63 && next > 1) fail("number too large");
      number |= static_cast<std::uint64_t>(next & 0x7f) << shift;
      if (!(next & 0x80)) {
        if (next == 0 && shift > 0) fail("number not in its shortest form");
        return number;
      }
    }
  }

  std::string_view text() {
    const auto bytes = take(varint());
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!isValidUtf8(text)) fail("string is not valid UTF-8");
    return text;
  }

  EncodableValue value(int depth) {
    if (depth > kMaxDepth) fail("value nested too deeply");
    switch (byte()) {
      case kNull:
        return {};
      case kFalse:
        return false;
      case kTrue:
        return true;
      case kInteger: {
        const std::uint64_t bits = varint();
        return static_cast<std::int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
      }
      case kDouble: {
        const auto bytes = take(8);
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
        return std::bit_cast<double>(bits);
      }
      case kString:
        return std::string(text());
      case kByteList: {
        const auto bytes = take(varint());
        return ByteList(bytes.begin(), bytes.end());
      }
      case kList: {
        // Every item takes at least one byte, so a count beyond the rest is a lie; the list
        // grows with the items actually read, never by the count alone.
        const std::uint64_t count = varint();
        if (count > remaining()) fail("list count exceeds the message");
        EncodableList list;
        for (std::uint64_t i = 0; i < count; ++i) list.push_back(value(depth + 1));
        return list;
      }
      case kMap: {
        const std::uint64_t count = varint();
        if (count > remaining() / 2) fail("map count exceeds the message");
        EncodableMap map;
        for (std::uint64_t i = 0; i < count; ++i) {
          EncodableValue key = value(depth + 1);
          EncodableValue item = value(depth + 1);
          map.emplace_back(std::move(key), std::move(item));
        }
        return map;
      }
      default:
        --position_;
        fail("unknown value tag");
    }
  }

  void expectEnd() const {
    if (!atEnd()) fail("trailing bytes after the message");
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

std::string_view readMethodName(Reader& reader) {
  if (reader.byte() != kString) reader.fail("method name is not a string");
  return reader.text();
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    std::uint32_t codePoint;
    std::uint32_t smallest;
    if ((lead & 0xe0) == 0xc0) {
      length = 2, codePoint = lead & 0x1f, smallest = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
      length = 3, codePoint = lead & 0x0f, smallest = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
      length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
      return false;
    }
    if (length > size - i) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
      codePoint = (codePoint << 6) | (bytes[i + k] & 0x3f);
    }
    if (codePoint < smallest || codePoint > 0x10ffff) return false;
    if (codePoint >= 0xd800 && codePoint <= 0xdfff) return false;
    i += length;
  }
  return true;
}

void encodeValue(const EncodableValue& value, ByteList& out) { writeValue(value, out, 0); }

ByteList encodeValue(const EncodableValue& value) {
  ByteList out;
  encodeValue(value, out);
  return out;
}

EncodableValue decodeValue(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  EncodableValue value = reader.value(0);
  reader.expectEnd();
  return value;
}

ByteList encodeMethodCall(std::string_view method, const EncodableValue& arguments) {
  ByteList out;
  writeText(method, out);
  encodeValue(arguments, out);
  return out;
}

MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  MethodCall call;
  call.method = readMethodName(reader);
  call.arguments = reader.value(0);
  reader.expectEnd();
  return call;
}

MethodCallView viewMethodCall(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  MethodCallView view;
  view.method = readMethodName(reader);
  const std::size_t argumentsStart = reader.position();
  reader.value(0);
  reader.expectEnd();
  view.arguments = bytes.subspan(argumentsStart);
  return view;
}

ByteList encodeSuccessReply(const EncodableValue& value) {
  ByteList out{static_cast<std::uint8_t>(ReplyKind::success)};
  encodeValue(value, out);
  return out;
}

ByteList encodeSuccessReplyRaw(std::span<const std::uint8_t> encodedValue) {
  Reader reader(encodedValue);
  reader.value(0);
  reader.expectEnd();
  ByteList out{static_cast<std::uint8_t>(ReplyKind::success)};
  out.insert(out.end(), encodedValue.begin(), encodedValue.end());
  return out;
}

ByteList encodeErrorReply(std::string_view code, std::optional<std::string_view> message,
                          const EncodableValue& details) {
  ByteList out{static_cast<std::uint8_t>(ReplyKind::error)};
  writeText(code, out);
  if (message) {
    writeText(*message, out);
  } else {
    out.push_back(kNull);
  }
  encodeValue(details, out);
  return out;
}

ByteList encodeNotImplementedReply() {
  return {static_cast<std::uint8_t>(ReplyKind::notImplemented)};
}

Reply decodeReply(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  Reply reply;
  switch (reader.byte()) {
    case static_cast<std::uint8_t>(ReplyKind::success):
      reply.kind = ReplyKind::success;
      reply.value = reader.value(0);
      break;
    case static_cast<std::uint8_t>(ReplyKind::error):
      reply.kind = ReplyKind::error;
      if (reader.byte() != kString) reader.fail("error code is not a string");
      reply.errorCode = reader.text();
      switch (reader.byte()) {
        case kNull:
          break;
        case kString:
          reply.errorMessage = std::string(reader.text());
          break;
        default:
          reader.fail("error message is neither a string nor null");
      }
      reply.errorDetails = reader.value(0);
      break;
    case static_cast<std::uint8_t>(ReplyKind::notImplemented):
      reply.kind = ReplyKind::notImplemented;
      break;
    default:
      reader.fail("unknown reply kind");
  }
  reader.expectEnd();
  return reply;
}

}  // namespace aerolux::codec
