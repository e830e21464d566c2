#pragma once
// Logging backends: where an emitted record goes.
//  - ImmediateBackend writes each record's text form and a line feed to the
//    log handle at once (no explicit flush: the handle's buffering decides);
//  - SilentBackend drops every record;
//  - DelayedBackend collects the records in order, for the caller to take.
// A failed write to the log handle throws IOFailure.
#include <cstdio>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "Torvane/Prelude/Logging/Class.hpp"

namespace Torvane::Prelude {

class LoggingBackend {
public:
  virtual ~LoggingBackend() = default;
  virtual void output(const Message& message) = 0;
};

// An open, writable text stream: a C stream (stderr, a log file opened for
// appending) or a C++ stream. The handle does not own the stream.
class LogHandle {
public:
  LogHandle(std::FILE* file) noexcept : file_(file) {}
  LogHandle(std::ostream& stream) noexcept : stream_(&stream) {}

  // Writes the text and one line feed.
  void writeLine(std::string_view text) const;

private:
  std::FILE* file_ = nullptr;
  std::ostream* stream_ = nullptr;
};

class ImmediateBackend final : public LoggingBackend {
public:
  explicit ImmediateBackend(LogHandle handle) noexcept : handle_(handle) {}
  void output(const Message& message) override { handle_.writeLine(showMessage(message)); }

private:
  LogHandle handle_;
};

class SilentBackend final : public LoggingBackend {
public:
  void output(const Message&) override {}
};

class DelayedBackend final : public LoggingBackend {
public:
  void output(const Message& message) override { records_.push_back(message); }
  const std::vector<Message>& records() const noexcept { return records_; }
  std::vector<Message> takeRecords() noexcept { return std::move(records_); }

private:
  std::vector<Message> records_;
};

} // namespace Torvane::Prelude
