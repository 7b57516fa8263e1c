// The run's trace: one JSON object a line, appended by every program of the
// show to the --trace file, in virtual time order. Called by the dos/
// services (keys, scenes, programs, sound) and the graphics library (mode
// sets). Each line starts {"t":SECONDS,"program":NAME,"event":EVENT, where
// t is virtual seconds with six decimals. Without --trace nothing is written.
// A write that fails ends the whole show: one line on standard error naming
// the file and the reason, exit code 2.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dos {

// One "key":value pair of a trace line. Text is escaped as a JSON string.
class TraceField {
 public:
  TraceField(const char* key, std::string_view text);
  TraceField(const char* key, std::int64_t number);

  void AppendTo(std::string* line) const;

 private:
  const char* key_;
  std::string value_;  // already JSON
};

void Trace(const char* event, std::initializer_list<TraceField> fields = {});

// `text` as a JSON string literal, quotes included; control characters come
// out as \u00XX escapes.
std::string JsonString(std::string_view text);

}  // namespace dos
