#pragma once
// The progress bar of one single property on standard output:
//
//   "  p!0 [=========>.........] 1/2 queries"
//
// 80 columns in all, "=" for the queries done, ">" for the current one and
// "." for those still to do. On a terminal it is redrawn in place (at most
// 10 times a second, and always when it completes); elsewhere (a file, a
// pipe) it is drawn once, when it completes or when `finish` is called, so
// that the output is the same on every run. A completed bar ends its line;
// a bar with nothing to do is complete from the start.
#include <chrono>
#include <cstddef>
#include <string>

namespace Torvane::Verify::Specification::ProgressBar {

class ProgressBar {
public:
  ProgressBar(std::string prefix, std::size_t total);

  // One more query done.
  void advance();
  // Draws the bar's last state when it did not complete (its line is left
  // open; the caller ends it).
  void finish();
  bool complete() const noexcept { return done_ >= total_; }

  // The bar's text for the given state, without control characters.
  static std::string render(const std::string& prefix, std::size_t done, std::size_t total);

private:
  void draw(bool force);

  std::string prefix_;
  std::size_t done_ = 0;
  std::size_t total_;
  bool terminal_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

} // namespace Torvane::Verify::Specification::ProgressBar
