// Generalising a declaration over its unsolved instance constraints gives
// the same declaration whether the binders are prepended one at a time
// (what a run logging each step at MidDetail does) or all at once, in one
// pass over the declaration or in one rebuild of it (what an unlogged run
// does).
#include "Fixtures.hpp"

namespace {

using namespace RecheckTest;

IxProg checkAt(Prelude::LoggingLevel level, const std::string& text, const std::string& name) {
  Workspace& w = Workspace::get();
  const IxProg& library = w.library();
  const fs::path path = w.folder() / (name + ".trv");
  {
    std::ofstream out(path);
    out << text;
  }
  Prelude::SilentBackend backend;
  Prelude::Logger logger(backend, level);
  return Load::typeCheckOrLoadProg(logger, Syntax::Module::User, {library}, path.string());
}

std::string list(int n, const std::string& element) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? ", " : "") + (element.empty() ? std::to_string(i) : element);
  return out + "]";
}

// p x = (let a0 = x + 1 in let a1 = a0 + 1 in ... a<n>) >= 0
std::string longLetChain(int n) {
  std::string out = "p x = (let a0 = x + 1 in ";
  for (int i = 1; i <= n; ++i) out += "let a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + 1 in ";
  return out + "a" + std::to_string(n) + ") >= 0\n";
}

TEST(Generalisation, OnePassGivesWhatPrependingOneBinderAtATimeGives) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"literals", "x = " + list(6, "") + "\n"},
      {"rationals", "x = [1, 2.5, 3]\n"},
      {"function", "f x = x + 1\n\ng x y = if x then y * 2 else y\n"},
      {"mixed", "n = 3\n\nv = [n, n + 1, 4]\n\nw x = [x, 0]\n"},
      {"unrelated", "k : Nat\nk = let y = 1 in 2\n"},
      // Chains of lets compared without a signature: the metas of the
      // constraints are applied to the let-bound variables, so their
      // dependencies are removed on the way (the declaration is then
      // rebuilt once, not in one pass).
      {"let-chains",
       "p x = (let a0 = x + 1 in let a1 = a0 + 1 in let a2 = a1 * 2 in let a3 = a2 - x in a3) >= 0\n\n"
       "r x = (let a0 = x in let a1 = a0 + 1 in let a2 = a1 + 1 in a2) >= 0\n\n"
       "s x y = (let b1 = x + y in let b2 = b1 * x in let b3 = b2 * y in b3 + 1) <= y\n\n"
       "t x = let c1 = x + 1 in let c2 = c1 + 1 in c2 >= c1\n\n"
       "v x y = (if x <= y then (let a = x + 1 in a) else y) >= 0 and (let b = y * 2 in b) > 1\n"},
      {"long-let-chain", longLetChain(30)},
  };
  int i = 0;
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    IxProg stepwise = checkAt(Prelude::MidDetail, text, "stepwise" + std::to_string(i));
    IxProg onePass = checkAt(Prelude::NoDetail, text, "onepass" + std::to_string(i));
    ++i;
    ASSERT_EQ(stepwise.decls.size(), onePass.decls.size());
    for (std::size_t d = 0; d < stepwise.decls.size(); ++d) {
      EXPECT_EQ(verbose(stepwise.decls[d]), verbose(onePass.decls[d]));
      EXPECT_TRUE(Syntax::equalWithProvenance(Syntax::typeOf(stepwise.decls[d]), Syntax::typeOf(onePass.decls[d])));
      const IxExpr* a = Syntax::bodyOf(stepwise.decls[d]);
      const IxExpr* b = Syntax::bodyOf(onePass.decls[d]);
      ASSERT_EQ(a == nullptr, b == nullptr);
      if (a) {
        EXPECT_TRUE(Syntax::equalWithProvenance(*a, *b));
      }
    }
  }
}

} // namespace
