// File-system questions: host errors as DOS error numbers, and a read error met while the
// helper passes a file's bytes on.
#include "platform/host/fs_query.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/run_time_error.h"

namespace spt::host {
namespace {

using namespace std::chrono_literals;

TEST(DosErrors, FromHostErrors) {
  const std::pair<int, int16_t> cases[] = {
      {ENOENT, 0},       {ENOTDIR, 0},   {EACCES, 0},     {ELOOP, 0},    {ENOMEDIUM, 71},
      {ENXIO, 71},       {ENOTCONN, 71}, {ETIMEDOUT, 71}, {ESTALE, 71},  {EHOSTDOWN, 71},
      {EMEDIUMTYPE, 72}, {EIO, 57},      {EUCLEAN, 57},   {EBADMSG, 57}, {ENOMEM, 57},
  };
  for (const auto& [err, dos] : cases)
    EXPECT_EQ(dosErrorFor(err), dos) << err;
}

TEST(FsQuery, ReadErrorWhileReadingRaises57) {
  // /proc/self/mem is a regular file that opens fine, and reading its first page (nothing is
  // mapped at address 0) fails with EIO.
  FsQuery query(10s);
  const LookupPlan plan{0, "/proc/self", {{"MEM", "MEM"}}};
  if (!query.canRead(plan)) GTEST_SKIP() << "no readable /proc/self/mem here";
  auto source = query.open(plan);
  ASSERT_NE(source, nullptr);
  try {
    source->next();
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.errorCode, 57);
  }
}

}  // namespace
}  // namespace spt::host
