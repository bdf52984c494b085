#pragma once
// The event loops the socket suites run over. A new loop implementation joins every
// socket and loop test by adding one line here.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/event_loop.h"
#include "net/poll_loop.h"
#ifdef TORVA_TEST_QT_LOOP
#include "qt/qt_loop.h"
#endif

namespace torva::testing {

struct LoopKind {
  const char* name;
  std::unique_ptr<net::EventLoop> (*make)();
};

inline std::vector<LoopKind> AllLoops() {
  return {
      {"Poll", [] { return std::unique_ptr<net::EventLoop>(new net::PollLoop); }},
#ifdef TORVA_TEST_QT_LOOP  // the Qt-linked test binary
      {"Qt", [] { return std::unique_ptr<net::EventLoop>(new qt::QtLoop); }},
#endif
  };
}

inline std::string LoopName(const ::testing::TestParamInfo<LoopKind>& info) { return info.param.name; }

}  // namespace torva::testing
