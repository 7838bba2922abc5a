#include "search/work_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace morva {
namespace {

using namespace std::chrono_literals;

// The one thread of the pool is held by a piece that hands in a second piece and
// waits for it to run: only the thread that waits for the first can run it.
TEST(WorkPoolTest, AThreadThatWaitsRunsWorkHandedInMeanwhile) {
  WorkPool pool(1);
  std::promise<void> secondRan;
  std::future<void> second = secondRan.get_future();
  std::promise<void> firstStarted;
  bool secondRanInTime = false;
  WorkPool::TicketRef later;
  WorkPool::TicketRef first = pool.submit([&] {
    firstStarted.set_value();
    // Give the waiting thread time to find nothing to do and wait.
    std::this_thread::sleep_for(50ms);
    later = pool.submit([&] { secondRan.set_value(); });
    secondRanInTime = second.wait_for(10s) == std::future_status::ready;
  });
  firstStarted.get_future().wait();
  pool.wait(first);
  EXPECT_TRUE(secondRanInTime);
  pool.wait(later);
}

TEST(WorkPoolTest, WhatAPieceThrowsIsThrownToTheOneWhoWaits) {
  for (const unsigned threads : {0u, 2u}) {
    WorkPool pool(threads);
    WorkPool::TicketRef failing = pool.submit([] { throw std::runtime_error("no"); });
    WorkPool::TicketRef fine = pool.submit([] {});
    EXPECT_THROW(pool.wait(failing), std::runtime_error) << threads << " threads";
    EXPECT_NO_THROW(pool.wait(fine));
    pool.settle(failing);
  }
}

}  // namespace
}  // namespace morva
