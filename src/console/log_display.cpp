// The display for a redirected standard output, as a nightly job's log: the
// progress text as plain lines (UTF-8, or ASCII stand-ins where the host's
// character set is not UTF-8), nothing drawn, no sound and no waiting.
// Stop and failure lines go to the error stream so they stand out in the log.
// A stream that is the journal gets each line whole, with its priority; a
// summary keeps only the lines the operator must read.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "console/cp437.h"
#include "console/displays.h"
#include "console/journal.h"
#include "io/interrupt.h"

namespace listomat {

namespace {

class LogDisplay : public Display {
 public:
  LogDisplay(std::FILE* out, std::FILE* err, std::function<Charset()> charset,
             const LogSettings& settings)
      : stream_(out), err_(err), ask_charset_(std::move(charset)), settings_(settings) {}

  // The next text goes elsewhere on the screen, so a line left open in the
  // log is ended rather than joined to it.
  void on_clear(const Screen&) override { end_open_line(); }
  void on_window(const Screen&) override { end_open_line(); }
  void on_locate(const Screen&) override { end_open_line(); }

  void on_print(const Screen&, std::string_view text, bool line_end, bool logged,
                LinePriority priority) override {
    if (!logged) return;  // decoration is for the screen only
    const std::string shown = cp437_text(text, charset_for(text));
    if (whole_lines()) {
      // Written once whole, under the highest priority of its pieces.
      line_ += shown;
      line_priority_ = std::max(line_priority_, priority);
      if (line_end) {
        end_whole_line();
      } else if (!text.empty()) {
        open_line_ = true;
      }
    } else {
      if (std::fwrite(shown.data(), 1, shown.size(), stream_) != shown.size()) note_failure();
      if (line_end) {
        if (std::fputc('\n', stream_) == EOF) note_failure();
        open_line_ = false;
      } else if (!text.empty()) {
        open_line_ = true;  // the next text joins this line
      }
    }
    // Flushed at once, so a log being watched shows a step as it starts;
    // the lines of a batch, which tell of steps already done, together.
    if (batching_ == 0) flush();
  }

  // A log has the room: the whole line.
  void on_line_with_more(const Screen& screen, std::string_view text, std::string_view more,
                         LinePriority priority) override {
    on_print(screen, std::string(text) + std::string(more), true, true, priority);
  }

  void on_batch(bool begin) override {
    batching_ += begin ? 1 : -1;
    if (batching_ == 0) flush();
  }

  void bell() override {}
  void tone(int, int) override {}
  void pause(int) override {}

  void begin_report() override {
    end_open_line();
    stream_ = err_;
  }

  // A line only a summary has: it names what a full log's lines show.
  void on_summary_line(std::string_view text, LinePriority priority) override {
    if (!settings_.summary) return;
    end_open_line();
    write_line(cp437_text(text, charset_for(text)), priority);
    if (batching_ == 0) flush();
  }

  bool interactive() const override { return false; }
  void wait_key() override {}

  // The log ends on a whole line.
  void restore() override { end_open_line(); }

  OutputErrors output_errors() const override { return errors_; }

 private:
  bool to_journal() const {
    return stream_ == err_ ? settings_.report_to_journal : settings_.progress_to_journal;
  }
  bool whole_lines() const { return settings_.summary || to_journal(); }

  void end_open_line() {
    if (!open_line_) return;
    if (whole_lines()) {
      end_whole_line();
    } else if (std::fputc('\n', stream_) == EOF) {
      note_failure();
    }
    flush();
    open_line_ = false;
  }

  // A summary writes only a warning or an error.
  void end_whole_line() {
    const std::string line = std::move(line_);
    const LinePriority priority = line_priority_;
    line_.clear();
    line_priority_ = LinePriority::Info;
    open_line_ = false;
    if (settings_.summary && priority == LinePriority::Info) return;
    write_line(line, priority);
  }

  void write_line(const std::string& line, LinePriority priority) {
    // The journal keeps lines, not the screen's spacing: an empty line
    // would be an entry of its own, saying nothing.
    if (line.empty() && to_journal()) return;
    if (to_journal()) {
      const std::string_view prefix = journal_prefix(priority);
      if (std::fwrite(prefix.data(), 1, prefix.size(), stream_) != prefix.size()) note_failure();
    }
    if (std::fwrite(line.data(), 1, line.size(), stream_) != line.size()) note_failure();
    if (std::fputc('\n', stream_) == EOF) note_failure();
  }

  // The first failure of each stream, with its reason.
  void note_failure() {
    int& error = stream_ == err_ ? errors_.report : errors_.progress;
    if (error == 0) error = errno != 0 ? errno : EIO;
  }

  // A stream that failed once stays failed: its error is cleared so later
  // lines are still tried (a disk may have room again), and remembered.
  // A write cut short by a signal is tried again, unless the signal asks
  // the run to end.
  void flush() {
    for (int tries = 0;; ++tries) {
      errno = 0;
      if (std::fflush(stream_) == 0 && !std::ferror(stream_)) return;
      const bool again = errno == EINTR && interrupt_signal() == 0 && tries < 8;
      std::clearerr(stream_);
      if (!again) {
        note_failure();
        return;
      }
    }
  }

  // Printable ASCII shows the same in either character set.
  Charset charset_for(std::string_view text) {
    if (charset_) return *charset_;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte > 0x7E) {
        charset_ = ask_charset_();
        return *charset_;
      }
    }
    return Charset::Utf8;
  }

  std::FILE* stream_;  // out until the report begins, then err
  std::FILE* err_;
  std::function<Charset()> ask_charset_;
  std::optional<Charset> charset_;
  LogSettings settings_;
  bool open_line_ = false;
  // The line being gathered while lines are written whole.
  std::string line_;
  LinePriority line_priority_ = LinePriority::Info;
  int batching_ = 0;  // batches begun and not yet ended
  OutputErrors errors_;
};

}  // namespace

std::unique_ptr<Display> make_log_display(std::FILE* out, std::FILE* err, Charset charset,
                                          const LogSettings& settings) {
  return std::make_unique<LogDisplay>(out, err, [charset] { return charset; }, settings);
}

std::unique_ptr<Display> make_log_display(std::FILE* out, std::FILE* err,
                                          std::function<Charset()> charset,
                                          const LogSettings& settings) {
  return std::make_unique<LogDisplay>(out, err, std::move(charset), settings);
}

}  // namespace listomat
