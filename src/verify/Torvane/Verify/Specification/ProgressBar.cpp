/*
 * Draws a text progress bar on standard output from a running count of finished queries. The
 * constructor and the two later calls decide when to draw, one helper limits the redraw rate, and
 * another builds the text without printing.
 */
#include "Torvane/Verify/Specification/ProgressBar.hpp"

#include <iostream>

#include <unistd.h>

namespace Torvane::Verify::Specification::ProgressBar {

namespace {
constexpr std::size_t lineWidth = 80;
constexpr std::size_t minimumBarWidth = 10;
constexpr std::chrono::milliseconds redrawInterval{100};
} // namespace

ProgressBar::ProgressBar(std::string prefix, std::size_t total)
    : prefix_(std::move(prefix)), total_(total), terminal_(::isatty(STDOUT_FILENO) == 1) {
  if (complete()) {
    draw(true);
    std::cout << '\n' << std::flush;
  } else if (terminal_) {
    draw(true);
  }
}

std::string ProgressBar::render(const std::string& prefix, std::size_t done, std::size_t total) {
  const std::string postfix = std::to_string(done) + "/" + std::to_string(total) + " queries";
  // The prefix, " [", the bar, "] " and the postfix fill the line.
  const std::size_t fixed = prefix.size() + 4 + postfix.size();
  const std::size_t width = fixed + minimumBarWidth < lineWidth ? lineWidth - fixed : minimumBarWidth;
  // Testing for a zero total first avoids dividing by zero; otherwise the division rounds down, so
  // 1 of 2 over a width of 60 fills 30 cells.
  const std::size_t filled = total == 0 || done >= total ? width : width * done / total;
  std::string bar(filled, '=');
  if (filled < width) {
    bar += '>';
    bar += std::string(width - filled - 1, '.');
  }
  return prefix + " [" + bar + "] " + postfix;
}

void ProgressBar::draw(bool force) {
  const auto now = std::chrono::steady_clock::now();
  // A skipped redraw loses no progress: done_ has already moved, and the next draw shows it.
  if (!force && drawn_ && now - lastDraw_ < redrawInterval) return;
  if (terminal_ && drawn_) std::cout << '\r';
  std::cout << render(prefix_, done_, total_) << std::flush;
  drawn_ = true;
  lastDraw_ = now;
}

void ProgressBar::advance() {
  if (complete()) return;
  ++done_;
  if (complete()) {
    draw(true);
    std::cout << '\n' << std::flush;
  } else if (terminal_) {
    draw(false);
  }
}

void ProgressBar::finish() {
  // A completed bar has already ended its line, so drawing again would print a second copy below
  // it.
  if (complete()) return;
  draw(true);
}

} // namespace Torvane::Verify::Specification::ProgressBar
