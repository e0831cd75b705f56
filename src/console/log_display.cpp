// The display for a redirected standard output, as a nightly job's log: the
// progress text as plain lines (UTF-8, or ASCII stand-ins where the host's
// character set is not UTF-8), nothing drawn, no sound and no waiting.
// Stop and failure lines go to the error stream so they stand out in the log.
#include <cerrno>
#include <cstdio>
#include <optional>

#include "console/cp437.h"
#include "console/displays.h"
#include "io/interrupt.h"

namespace listomat {

namespace {

class LogDisplay : public Display {
 public:
  LogDisplay(std::FILE* out, std::FILE* err, std::function<Charset()> charset)
      : stream_(out), err_(err), ask_charset_(std::move(charset)) {}

  // The next text goes elsewhere on the screen, so a line left open in the
  // log is ended rather than joined to it.
  void on_clear(const Screen&) override { end_open_line(); }
  void on_window(const Screen&) override { end_open_line(); }
  void on_locate(const Screen&) override { end_open_line(); }

  void on_print(const Screen&, std::string_view text, bool line_end, bool logged) override {
    if (!logged) return;  // decoration is for the screen only
    const std::string shown = cp437_text(text, charset_for(text));
    if (std::fwrite(shown.data(), 1, shown.size(), stream_) != shown.size()) failed_ = true;
    if (line_end) {
      if (std::fputc('\n', stream_) == EOF) failed_ = true;
      open_line_ = false;
    } else if (!text.empty()) {
      open_line_ = true;  // the next text joins this line
    }
    // Flushed at once, so a log being watched shows a step as it starts;
    // the lines of a batch, which tell of steps already done, together.
    if (batching_ == 0) flush();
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

  bool interactive() const override { return false; }
  void wait_key() override {}

  // The log ends on a whole line.
  void restore() override { end_open_line(); }

  bool output_failed() const override { return failed_; }

 private:
  void end_open_line() {
    if (!open_line_) return;
    if (std::fputc('\n', stream_) == EOF) failed_ = true;
    flush();
    open_line_ = false;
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
        failed_ = true;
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
  bool open_line_ = false;
  int batching_ = 0;  // batches begun and not yet ended
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<Display> make_log_display(std::FILE* out, std::FILE* err, Charset charset) {
  return std::make_unique<LogDisplay>(out, err, [charset] { return charset; });
}

std::unique_ptr<Display> make_log_display(std::FILE* out, std::FILE* err,
                                          std::function<Charset()> charset) {
  return std::make_unique<LogDisplay>(out, err, std::move(charset));
}

}  // namespace listomat
