// Every VNN-LIB query file that a golden test of `compile` expects is a
// well-formed SMT-LIB script: Z3 parses it without error.
#include <gtest/gtest.h>

#include <z3.h>

#include <filesystem>

#include "Torvane/Prelude/IO.hpp"

namespace {

namespace fs = std::filesystem;

// Walks the golden tree recursively and hands to Z3 the .txt files under a path containing
// "expected.files" that mention the VNN-LIB format. Each gets its own context, so one file's
// declarations and errors cannot reach the next.
TEST(GoldenQueries, VnnlibFilesParseWithZ3) {
  std::size_t parsed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(TORVANE_GOLDEN_DIR)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
    if (entry.path().string().find("expected.files") == std::string::npos) continue;
    const std::string text = Torvane::Prelude::readFileBytes(entry.path());
    if (text.find("VNNLib query format") == std::string::npos) continue;
    Z3_config cfg = Z3_mk_config();
    Z3_context ctx = Z3_mk_context(cfg);
    Z3_del_config(cfg);
    Z3_set_error_handler(ctx, nullptr);
    Z3_ast_vector v = Z3_parse_smtlib2_string(ctx, text.c_str(), 0, nullptr, nullptr, 0, nullptr, nullptr);
    // Read straight after the parse, because the code describes the latest API call.
    EXPECT_EQ(Z3_get_error_code(ctx), Z3_OK) << entry.path();
    Z3_ast_vector_inc_ref(ctx, v);
    EXPECT_GT(Z3_ast_vector_size(ctx, v), 0u) << entry.path();
    Z3_ast_vector_dec_ref(ctx, v);
    Z3_del_context(ctx);
    ++parsed;
  }
  // Keeps the test from passing when the filters match nothing.
  EXPECT_GT(parsed, 0u);
}

} // namespace
