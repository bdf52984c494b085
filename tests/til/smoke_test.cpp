/*
 * Compiles a recursive Fibonacci function with the statistics line switched off, runs it once, and
 * checks that it prints fib(20), 6765, as an end-to-end check.
 */
#include <gtest/gtest.h>

#include "til_fixture.h"

using namespace torva::til;
using namespace torva::til::testing;

TEST(Smoke, Fib) {
  auto host = std::make_shared<FakeHost>();
  auto p = CompileQuiet(*host, "function fib(n: value): value;\nbegin\n if n < 2 then fib := n\n else fib := fib(n - 1) + fib(n - 2)\nend;\nwriteln(fib(20))");
  ASSERT_FALSE(p->has_errors()) << (host->lines.empty() ? "" : host->lines[0]);
  p->Run(host, {});
  ASSERT_EQ(host->lines, std::vector<std::string>{"6765"});
}
