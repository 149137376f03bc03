// The free-format reader on the console: step counts, answers and records of integers and
// reals, as typed.
//
// Input: a first line that plans the reads, then the console text. In the plan 'i' reads an
// integer and 'r' a real in the current record, a blank ends the record (the next value starts
// a new one), 'n' reads a record of one integer (read_int, as for a step count); other bytes
// are ignored; an empty plan is "n".
//
// Invariant: every value the reader returns is the value of the token that a plain reading of
// the same text finds at the same place, on the same line; the reader stops with FatalError
// exactly where that reading finds a token that is not a number of the kind (out of range, or a
// real that is not finite), a line or a value beyond the caps, or the end of the input, and its
// message names the line and the column of the value, or the end of the input.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.hpp"
#include "solver/support/console.hpp"
#include "solver/support/fatal.hpp"
#include "solver/support/free_format.hpp"

namespace {

using fuzz::Kind;

struct Step {
  char op;            // 'i', 'r' or 'n'
  bool starts_record;  // the first value of a record
};

std::vector<Step> plan_of(std::string_view plan) {
  std::vector<Step> steps;
  bool fresh = true;
  for (char c : plan) {
    if (steps.size() == 64) break;
    if (c == ' ') {
      fresh = true;
    } else if (c == 'i' || c == 'r') {
      steps.push_back({c, fresh});
      fresh = false;
    } else if (c == 'n') {
      steps.push_back({c, true});
      fresh = true;
    }
  }
  if (steps.empty()) steps.push_back({'n', true});
  return steps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto pieces = fuzz::split(data, size, '\n', 2);
  const std::vector<Step> steps = plan_of(pieces[0]);
  std::string text = pieces.size() > 1 ? pieces[1] : std::string();

  fuzz::RefRecords ref(text, false);
  std::FILE* stream = fmemopen(text.data(), text.size(), "r");
  FUZZ_CHECK(stream != nullptr, "fmemopen failed");

  tessola::FatalThrows throws;
  tessola::ConsoleCapture quiet;
  {
    tessola::FreeFormatReader reader(stream, "console");
    bool open_record = false;
    for (const Step& step : steps) {
      if (step.starts_record) {
        if (open_record) {
          reader.end_record();
          ref.end();
        }
        reader.begin_record();
        ref.begin();
        open_record = step.op != 'n';
      }
      const fuzz::RefRecords::Next next = ref.next();
      const bool is_value = next.outcome == fuzz::RefRecords::Outcome::value;
      const std::string_view token = next.token;
      try {
        if (step.op == 'r') {
          const double value = reader.next_real("a real");
          FUZZ_CHECK(is_value, "a real was returned where a plain reading stops: " << value);
          const auto expected = fuzz::ref_real(token);
          FUZZ_CHECK(expected.kind == Kind::number && std::isfinite(expected.value),
                     "token \"" << token << "\" was read as the real " << value);
          FUZZ_CHECK(fuzz::same(value, expected.value),
                     "token \"" << token << "\": read " << value << ", expected " << expected.value);
        } else {
          const int value = step.op == 'n' ? reader.read_int("a step count") : reader.next_int("an integer");
          FUZZ_CHECK(is_value, "an integer was returned where a plain reading stops: " << value);
          const auto expected = fuzz::ref_int(token);
          FUZZ_CHECK(expected.kind == Kind::number, "token \"" << token << "\" was read as the integer " << value);
          FUZZ_CHECK(value == expected.value,
                     "token \"" << token << "\": read " << value << ", expected " << expected.value);
          if (step.op == 'n') ref.end();
        }
        FUZZ_CHECK(reader.line_number() == static_cast<long>(ref.line()),
                   "line " << reader.line_number() << ", expected " << ref.line());
      } catch (const tessola::FatalError& e) {
        if (is_value) {
          const auto real = fuzz::ref_real(token);
          const bool bad = step.op == 'r' ? real.kind != Kind::number || !std::isfinite(real.value)
                                          : fuzz::ref_int(token).kind != Kind::number;
          FUZZ_CHECK(bad, "the reader stopped on the number \"" << token << "\": " << e.what());
        }
        const std::string message = e.what();
        const std::string place = fuzz::stop_place("console", next, ref.line());
        FUZZ_CHECK(message.rfind(" >>> ERROR <<< : console", 0) == 0, "message: " << message);
        FUZZ_CHECK(message.find(place) != std::string::npos, "expected \"" << place << "\" in: " << message);
        break;
      }
    }
  }
  std::fclose(stream);
  return 0;
}
