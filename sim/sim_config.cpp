/*
 * Turns configuration text into a SimConfig. The text is first split into statements made of
 * words, and each statement is then read as a device statement, as "none" or as a run of global
 * options. A device statement collects its options first and merges them with the defaults of its
 * kind for each copy it asks for. The first error ends the parse and leaves its message in the
 * caller's string. The loading function at the end accepts either the text itself or the path of a
 * file holding it.
 */
#include "sim_config.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "fan_model.h"
#include "sim_text.h"

namespace aerolux::sim {
namespace {

constexpr size_t kMaxSerialLength = 40;
constexpr int64_t kMaxStringLength = 4096;

// The format must take exactly one int; results longer than 31 characters are cut.
std::string numbered(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The serial of the k-th copy of a device statement with count=N: the trailing number counts
// up, keeping its width.
std::string bumpSerial(const std::string& serial, int k) {
  if (k == 0) return serial;
  size_t digits = serial.size();
  while (digits > 0 && serial[digits - 1] >= '0' && serial[digits - 1] <= '9') --digits;
  // Without a trailing number the copies are numbered from 2, as the first keeps the plain name:
  // "AB" gives AB, AB2, AB3.
  if (digits == serial.size()) return serial + std::to_string(k + 1);
  // Decimal addition on the digits themselves: a tail of any length cannot overflow.
  std::string number = serial.substr(digits);
  // The copy number itself is the first carry. For "X098" and k = 5: 8 + 5 leaves 3 and carries 1,
  // 9 + 1 leaves 0 and carries 1, 0 + 1 leaves 1, so the result is "X103".
  int carry = k;
  for (size_t i = number.size(); i-- > 0 && carry > 0;) {
    const int sum = (number[i] - '0') + carry;
    number[i] = char('0' + sum % 10);
    carry = sum / 10;
  }
  // The width grows only when the digits run out: "X99" becomes "X100".
  if (carry > 0) number.insert(0, std::to_string(carry));
  return serial.substr(0, digits) + number;
}

// One set is shared by the device statements of a configuration, so default serials run on from
// one statement to the next.
struct KindCounters {
  int fans = 0;
  int meters = 0;
  int others = 0;
};

DeviceConfig defaultDevice(DeviceKind kind, KindCounters& counters) {
  DeviceConfig device;
  device.kind = kind;
  switch (kind) {
    case DeviceKind::kFan:
      device.serial = numbered("VT2A%02d", ++counters.fans);
      device.product = "Ventaro";
      device.productId = 0x0101;
      break;
    case DeviceKind::kMeter: {
      const int index = counters.meters++;
      // Digit 4 has no code in the meters' serial table, so the defaults stay clear of it.
      device.serial = std::to_string(250101 + index);
      // Alternating means that two default meters in a row expect different serial queries, so the
      // default setup covers both.
      const bool typeA = index % 2 == 0;
      device.product = typeA ? "MAVEK.A100" : "MAVEK.M200";
      device.firmware = typeA ? 0x12 : 0x05;
      device.productId = 0x0201;
      break;
    }
    case DeviceKind::kOther:
      device.serial = numbered("OT%04d", ++counters.others);
      device.product = "USB Input Device";
      device.manufacturer = "Generic";
      device.productId = 0x0301;
      break;
  }
  return device;
}

const char* kindName(DeviceKind kind) {
  switch (kind) {
    case DeviceKind::kFan:
      return "fan";
    case DeviceKind::kMeter:
      return "meter";
    case DeviceKind::kOther:
      return "device";
  }
  return "device";
}

// Made for a single parse: it writes to the caller's error string and carries a flag between the
// steps of a device statement.
class Parser {
 public:
  explicit Parser(std::string& error) : error_(error) {}

  std::optional<SimConfig> parse(std::string_view text) {
    auto statements = splitStatements(text, error_);
    if (!statements) return std::nullopt;
    SimConfig config;
    bool sawDevices = false;
    bool sawNone = false;
    KindCounters counters;
    for (const auto& words : *statements) {
      if (words.empty()) continue;
      const Word& head = words.front();
      // A device word with a value, such as "fan=1", is not a device statement; it falls through
      // to the global options and is refused there as unknown.
      if (!head.value && (head.key == "fan" || head.key == "meter" || head.key == "device")) {
        const DeviceKind kind = head.key == "fan"     ? DeviceKind::kFan
                                : head.key == "meter" ? DeviceKind::kMeter
                                                      : DeviceKind::kOther;
        if (!addDevices(config, kind, words, counters)) return std::nullopt;
        sawDevices = true;
      } else if (!head.value && head.key == "none") {
        if (words.size() > 1) return fail("\"none\" takes no options");
        sawNone = true;
      } else {
        // Several global options may share a statement, as in "queue=8 clock=manual".
        for (const Word& word : words) {
          if (!globalOption(config, word)) return std::nullopt;
        }
      }
    }
    if (sawNone && sawDevices) return fail("\"none\" cannot be combined with devices");
    // Global options alone still bring the default devices; an empty bus has to be asked for with
    // "none".
    if (!sawDevices && !sawNone) {
      KindCounters defaults;
      config.devices.push_back(defaultDevice(DeviceKind::kFan, defaults));
      config.devices.push_back(defaultDevice(DeviceKind::kMeter, defaults));
      config.devices.push_back(defaultDevice(DeviceKind::kMeter, defaults));
    }
    std::set<std::string> serials;
    for (const auto& device : config.devices) {
      // Runs over the finished list, so it also catches an explicit serial that clashes with a
      // default one: in "fan sn=VT2A02; fan" the second fan is number 2 and gets VT2A02 as well.
      // Empty serials may repeat, since lookups never match them.
      if (!device.serial.empty() && !serials.insert(device.serial).second) {
        return fail("serial " + device.serial + " is used twice");
      }
    }
    return config;
  }

 private:
  // The returned nullopt converts to an optional of any type; reject() below does the same job for
  // functions that return bool.
  std::nullopt_t fail(std::string message) {
    error_ = std::move(message);
    return std::nullopt;
  }

  bool reject(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // Both limits are inclusive. An empty result means that the error text is already set, so
  // callers just return.
  std::optional<int64_t> number(const Word& word, int64_t low, int64_t high) {
    if (!word.value) {
      fail("option " + word.key + " needs a value");
      return std::nullopt;
    }
    auto value = parseInteger(*word.value);
    if (!value || *value < low || *value > high) {
      fail("option " + word.key + "=" + *word.value + ": expected a number from " +
           std::to_string(low) + " to " + std::to_string(high));
      return std::nullopt;
    }
    return value;
  }

  std::optional<int> volts(const Word& word, int highCentivolts) {
    auto value = word.value ? parseCentivolts(*word.value) : std::nullopt;
    if (!value || *value > highCentivolts) {
      fail("option " + word.key + "=" + word.value.value_or("") + ": expected volts from 0 to " +
           std::to_string(highCentivolts / 100) + " with at most two decimals");
      return std::nullopt;
    }
    return value;
  }

  bool globalOption(SimConfig& config, const Word& word) {
    if (word.key == "queue") {
      auto value = number(word, 1, 4096);
      if (!value) return false;
      config.queueBound = int(*value);
    } else if (word.key == "stack") {
      const StackPolicy* stack = word.value ? findStack(*word.value) : nullptr;
      if (!stack) return reject("stack: expected " + stackNames());
      config.stack = stack;
    } else if (word.key == "fail_exit") {
      auto count = word.value ? parseFaultCount(*word.value) : std::nullopt;
      if (!count) return reject("fail_exit: expected a count or \"always\"");
      config.failExit = *count;
    } else if (word.key == "clock") {
      // Comparing the optional directly also covers a bare "clock": with no value it equals
      // neither word and reaches the error.
      if (word.value == "manual") {
        config.manualClock = true;
      } else if (word.value == "real") {
        config.manualClock = false;
      } else {
        return reject("clock: expected \"real\" or \"manual\"");
      }
    } else if (word.key == "seed") {
      // The value is parsed as a signed number, so seeds stop at INT64_MAX although the field is
      // unsigned.
      auto value = number(word, 0, INT64_MAX);
      if (!value) return false;
      config.seed = uint64_t(*value);
    } else {
      return reject("unknown statement or option \"" + word.key + "\"");
    }
    return true;
  }

  bool addDevices(SimConfig& config, DeviceKind kind, const std::vector<Word>& words,
                  KindCounters& counters) {
    int count = 1;
    // These options stay optional because their defaults depend on the kind or the copy, or
    // because, like the length, they apply only when given; the merge below has to know whether
    // they were written.
    std::optional<std::string> serial;
    std::optional<std::string> product;
    std::optional<int64_t> productLength;
    std::optional<uint8_t> firmware;
    DeviceConfig options;
    options.kind = kind;
    for (size_t i = 1; i < words.size(); ++i) {
      const Word& word = words[i];
      const std::string& key = word.key;
      const bool fan = kind == DeviceKind::kFan;
      const bool meter = kind == DeviceKind::kMeter;
      // Returns null once the error is set. An empty value, as in `sn=""`, is a value and passes.
      auto needValue = [&]() -> const std::string* {
        if (!word.value) {
          fail("option " + key + " needs a value");
          return nullptr;
        }
        return &*word.value;
      };
      if (key == "count") {
        auto value = number(word, 1, kMaxDevices);
        if (!value) return false;
        count = int(*value);
      } else if (key == "sn") {
        auto text = needValue();
        if (!text) return false;
        if (text->size() > kMaxSerialLength) return reject("sn is longer than 40 characters");
        serial = *text;
      } else if (key == "product") {
        auto text = needValue();
        if (!text) return false;
        product = *text;
      } else if (key == "product_len") {
        productLength = number(word, 0, kMaxStringLength);
        if (!productLength) return false;
      } else if (key == "manufacturer") {
        auto text = needValue();
        if (!text) return false;
        options.manufacturer = *text;
      } else if (key == "vid" || key == "pid" || key == "release" || key == "usage_page" ||
                 key == "usage") {
        auto value = number(word, 0, 0xFFFF);
        if (!value) return false;
        // One range check serves the five 16-bit fields, so the cast below cannot cut anything
        // off.
        uint16_t& field = key == "vid"          ? options.vendorId
                          : key == "pid"        ? options.productId
                          : key == "release"    ? options.releaseNumber
                          : key == "usage_page" ? options.usagePage
                                                : options.usage;
        field = uint16_t(*value);
        // The field in `options` holds a value either way, so only this flag tells the merge to
        // keep it instead of the default for the kind.
        if (key == "pid") explicitProductId_ = true;
      } else if (key == "interface") {
        auto value = number(word, -1, 255);
        if (!value) return false;
        options.interfaceNumber = int(*value);
      } else if (key == "null") {
        auto text = needValue();
        if (!text) return false;
        if (!nullStrings(options, *text)) return false;
      } else if (key == "fail_open" || key == "fail_nonblock" || key == "fail_writes") {
        auto count = word.value ? parseFaultCount(*word.value) : std::nullopt;
        if (!count) return reject(key + ": expected a count or \"always\"");
        (key == "fail_open"       ? options.failOpens
         : key == "fail_nonblock" ? options.failNonblocking
                                  : options.failWrites) = *count;
      } else if (fan && key == "stamp" && !word.value) {
        options.stamp = true;
      } else if (key == "unplugged" && !word.value) {
        options.plugged = false;
      } else if (key == "denied" && !word.value) {
        options.denied = true;
      } else if (key == "unplug_at" || key == "replug_at") {
        auto value = number(word, 0, INT64_C(1) << 40);
        if (!value) return false;
        (key == "unplug_at" ? options.unplugAtMs : options.replugAtMs) = *value;
      } else if (fan && key == "rate") {
        auto value = number(word, 0, kMaxRate);
        if (!value) return false;
        options.rate = int(*value);
      } else if (fan && key == "gear") {
        auto value = number(word, 0, FanModel::kMaxGear);
        if (!value) return false;
        options.gear = int(*value);
      } else if (fan && key == "supply") {
        if (word.value != "usb" && word.value != "battery") {
          return reject("supply: expected usb or battery");
        }
        options.onBattery = word.value == "battery";
      } else if (fan && (key == "vbus" || key == "vbat")) {
        const bool supply = key == "vbus";
        auto value =
            volts(word, supply ? FanModel::kMaxSupplyCentivolts : FanModel::kMaxBatteryCentivolts);
        if (!value) return false;
        (supply ? options.heldSupplyCentivolts : options.heldBatteryCentivolts) = *value;
      } else if (fan && (key == "garbage" || key == "short")) {
        auto value = number(word, 0, 1000000);
        if (!value) return false;
        (key == "garbage" ? options.garbageEvery : options.shortEvery) = int(*value);
      } else if (meter && key == "fw") {
        auto value = number(word, 0, 255);
        if (!value) return false;
        firmware = uint8_t(*value);
      } else if (meter && key == "answer") {
        auto mode = word.value ? parseAnswerMode(*word.value) : std::nullopt;
        if (!mode) return reject("answer: expected all, none, fw or sn");
        options.answer = *mode;
      } else if (meter && key == "delay") {
        auto value = number(word, 0, 60000);
        if (!value) return false;
        options.answerDelayMs = int(*value);
      } else {
        return reject("unknown option \"" + key + "\" for " + kindName(kind));
      }
    }
    // Checked against the devices of earlier statements too, before the first copy is made.
    if (config.devices.size() + size_t(count) > size_t(kMaxDevices)) {
      return reject("more than 64 devices");
    }
    for (int k = 0; k < count; ++k) {
      // Called for each copy even if its values end up unused, because it advances the counters:
      // "meter count=2" gives 250101 and 250102.
      DeviceConfig device = defaultDevice(kind, counters);
      const DeviceConfig defaults = device;
      // Overwrites every field, so the defaults that depend on the kind have to be put back one by
      // one from the saved copy.
      device = options;
      device.serial = serial ? bumpSerial(*serial, k) : defaults.serial;
      device.product = product ? *product : defaults.product;
      // Applied after the product is chosen, so it also stretches or cuts a default name; "AB"
      // with length 4 becomes "ABxx".
      if (productLength) device.product = resized(device.product, size_t(*productLength));
      device.firmware = firmware ? *firmware : defaults.firmware;
      if (!explicitProductId_) device.productId = defaults.productId;
      if (kind == DeviceKind::kOther && options.manufacturer == DeviceConfig{}.manufacturer) {
        device.manufacturer = defaults.manufacturer;
      }
      // Tests the serial after counting up: "sn=999999 count=2" is refused because the second copy
      // would be 1000000, with 7 characters.
      if (kind == DeviceKind::kMeter && device.serial.size() != 6) {
        return reject("a meter's sn must have 6 characters: " + device.serial);
      }
      config.devices.push_back(std::move(device));
    }
    // Cleared for the next device statement. The early returns above may skip this, as they end
    // the whole parse.
    explicitProductId_ = false;
    return true;
  }

  // Pads with "x" (or cuts) to the given length, for the tests of very long product strings.
  static std::string resized(std::string text, size_t length) {
    text.resize(length, 'x');
    return text;
  }

  bool nullStrings(DeviceConfig& device, std::string_view list) {
    size_t start = 0;
    // The comparison includes the end of the list so that an empty last name is seen and refused:
    // "serial," fails, and so does an empty list, while "serial+product" sets two flags.
    while (start <= list.size()) {
      size_t end = list.find_first_of(",+", start);
      if (end == std::string_view::npos) end = list.size();
      const std::string_view name = list.substr(start, end - start);
      if (name == "serial") {
        device.nullSerial = true;
      } else if (name == "manufacturer") {
        device.nullManufacturer = true;
      } else if (name == "product") {
        device.nullProduct = true;
      } else if (name == "all") {
        device.nullSerial = device.nullManufacturer = device.nullProduct = true;
      } else {
        return reject("null: expected serial, manufacturer, product or all");
      }
      start = end + 1;
    }
    return true;
  }

  std::string& error_;
  bool explicitProductId_ = false;
};

}  // namespace

std::optional<FaultCount> parseFaultCount(std::string_view text) {
  if (text == "always") return FaultCount{FaultCount::kAlways};
  auto value = parseInteger(text);
  // The upper limit fits a 32-bit int, so the cast below keeps the value.
  if (!value || *value < 0 || *value > 1000000000) return std::nullopt;
  return FaultCount{int(*value)};
}

std::optional<AnswerMode> parseAnswerMode(std::string_view text) {
  if (text == "all") return AnswerMode::kAll;
  if (text == "none") return AnswerMode::kNone;
  if (text == "fw") return AnswerMode::kFirmwareOnly;
  if (text == "sn") return AnswerMode::kSerialOnly;
  return std::nullopt;
}

std::optional<std::vector<std::vector<Word>>> splitStatements(std::string_view text,
                                                              std::string& error) {
  // Starts with one statement so that back() is valid from the first word on. Blank lines and
  // doubled separators leave empty statements, which the parser skips.
  std::vector<std::vector<Word>> statements(1);
  std::string current;
  // Kept apart from the collected text so that a pair of empty quotes still counts as a word.
  bool inWord = false;
  bool inQuotes = false;
  bool sawEquals = false;
  std::string key;
  // A word without "=" gets no value at all, while "key=" gets an empty one; the parser treats the
  // two differently.
  auto endWord = [&] {
    if (!inWord) return;
    Word word;
    if (sawEquals) {
      word.key = key;
      word.value = current;
    } else {
      word.key = current;
    }
    statements.back().push_back(std::move(word));
    current.clear();
    key.clear();
    inWord = false;
    sawEquals = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inQuotes) {
      // Inside quotes a backslash escapes only a quote or another backslash; before any other
      // character it stays in the text, so single backslashes in a path survive.
      if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) {
        current += text[++i];
      } else if (c == '"') {
        inQuotes = false;
      } else {
        current += c;
      }
      continue;
    }
    // Starts a comment even in the middle of a word, unless quoted. The skipping stops just before
    // the newline, which the next round then sees and ends the statement with.
    if (c == '#') {
      while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
    } else if (c == ';' || c == '\n') {
      endWord();
      statements.emplace_back();
    } else if (c == ' ' || c == '\t' || c == '\r') {
      endWord();
    } else if (c == '"') {
      // A quote does not begin a new word: `ab"c d"e` is the single word "abc de".
      inWord = true;
      inQuotes = true;
    } else if (c == '=' && !sawEquals) {
      inWord = true;
      sawEquals = true;
      key = current;
      current.clear();
    } else {
      inWord = true;
      current += c;
    }
  }
  // Quoted text may run across newlines and semicolons, so a missing quote shows only at the end
  // of the text.
  if (inQuotes) {
    error = "unterminated quote";
    return std::nullopt;
  }
  endWord();
  return statements;
}

std::optional<SimConfig> parseConfig(std::string_view text, std::string& error) {
  return Parser(error).parse(text);
}

// Goes by the start of the text alone. A bare name such as "bus.conf" is taken as configuration
// text; a file in the current directory needs "./" in front.
bool namesConfigFile(std::string_view text) {
  for (const std::string_view start : {"/", "./", "../", ".\\", "..\\", "\\"}) {
    if (text.starts_with(start)) return true;
  }
  // A drive letter: C:\ or C:/ (configuration text never starts with a letter and a colon).
  return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
         (text[2] == '\\' || text[2] == '/');
}

std::optional<SimConfig> loadConfig(const char* value, std::string& error) {
  // A null value is treated like empty text, which parses to the default devices.
  const std::string_view text = value ? std::string_view(value) : std::string_view();
  if (!namesConfigFile(text)) return parseConfig(text, error);
  std::ifstream file{std::string(text)};
  if (!file) {
    error = "cannot read the configuration file " + std::string(text);
    return std::nullopt;
  }
  std::ostringstream contents;
  // An empty file puts the string stream into a failed state, but str() still returns empty text,
  // so the default devices result.
  contents << file.rdbuf();
  auto config = parseConfig(contents.str(), error);
  // The path goes in front so that a parse error can be traced to its file.
  if (!config) error = std::string(text) + ": " + error;
  return config;
}

}  // namespace aerolux::sim
