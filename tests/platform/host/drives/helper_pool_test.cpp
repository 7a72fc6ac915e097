// The frame reader under the pool and the lent helper: a helper's answer comes in pieces as the
// socket gives them, and every piece is taken in order whatever the cuts.
#include "platform/host/drives/helper_pool.h"

#include <poll.h>

#include "platform/host/drives/raw_syscalls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace spt::host {
namespace {

using fs_protocol::FrameHeader;
using Step = FrameReader::Step;

constexpr size_t kPiece = 5;  // cuts every header and payload somewhere inside

// The child may share this process's memory: raw system calls only. It writes its request back
// kPiece bytes at a time, each piece after a byte from the parent, then ends.
void answerInPieces(const HelperProcess::Start& start) {
  for (size_t at = 0; at < start.requestSize; at += kPiece) {
    char go = 0;
    if (at > 0 && sys::read(start.answerFd, &go, 1) != 1) return;
    const size_t n = start.requestSize - at < kPiece ? start.requestSize - at : kPiece;
    if (sys::write(start.answerFd, start.request + at, n) != long(n)) return;
  }
}

void append(std::string& bytes, int32_t error, std::string_view payload) {
  const FrameHeader header{error, uint32_t(payload.size())};
  bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.append(payload);
}

TEST(FrameReader, TakesFramesCutAnywhereAndTellsProgressAndTheEnd) {
  std::string sent;
  append(sent, fs_protocol::kProgress, "");
  append(sent, 0, "a block of the answer");
  append(sent, 0, "");  // a stream's end
  append(sent, 5, "");  // an errno
  auto started = HelperProcess::start(answerInPieces, sent, 0);
  ASSERT_TRUE(started) << started.error();
  std::unique_ptr<HelperProcess> helper = std::move(*started);

  FrameReader reader;
  std::vector<Step> steps;
  std::vector<Frame> frames;
  for (int round = 0; round < 1000; ++round) {
    const Step step = reader.read(*helper);
    if (step == Step::kEnded) break;
    if (step == Step::kFrame) frames.push_back(reader.take());
    if (step != Step::kNothing) {
      steps.push_back(step);
      continue;
    }
    // Nothing more for now: the next piece, once asked for, is awaited.
    const char go = 'G';
    helper->send(&go, 1);
    pollfd p{helper->fd(), POLLIN, 0};
    ASSERT_GE(poll(&p, 1, 10'000), 0);
  }
  EXPECT_FALSE(helper->listening());
  EXPECT_EQ(steps, (std::vector<Step>{Step::kProgress, Step::kHeader, Step::kFrame, Step::kFrame,
                                      Step::kFrame}));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].header.error, 0);
  EXPECT_EQ(frames[0].payload, "a block of the answer");
  EXPECT_EQ(frames[1].header.length, 0u);
  EXPECT_EQ(frames[1].payload, "");
  EXPECT_EQ(frames[2].header.error, 5);
}

}  // namespace
}  // namespace spt::host
