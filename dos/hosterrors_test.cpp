/*
 * Holds the mapping from host refusals to failure numbers to a list of operation, errno and
 * expected number. Each triple goes through failureForHostError alone. One refusal is then raised
 * through raiseHostFailure, to see that the thrown RunError carries the number the mapping gives.
 */
#include "dos/hosterrors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/failure.h"
#include "dos/filesystem.h"

namespace corvelan::dos {
namespace {

TEST(HostErrors, Table) {
  using Op = HostOperation;
  struct Case {
    Op op;
    int error;
    // Written as a plain number in the cases, so a changed constant in base/failure.h shows up
    // here as well.
    int failure;
  };
  // EOVERFLOW, EPIPE and EBADF stand in no row of the table and reach kOwnAnswer at the end of the
  // search: EOVERFLOW is 53 when opening for reading but 67 for writing. EINVAL on read gets there
  // another way: its row exists, but the read column holds kOwn, so the answer is 75.
  const Case cases[] = {
      {Op::openForReading, ENOENT, 53},  {Op::openForReading, ENOTDIR, 76}, {Op::openForReading, EACCES, 75},
      {Op::openForReading, EPERM, 75},   {Op::openForReading, EISDIR, 75},  {Op::openForReading, EMFILE, 67},
      {Op::openForReading, ENFILE, 67},  {Op::openForReading, EBUSY, 70},   {Op::openForReading, EIO, 57},
      {Op::openForReading, ENXIO, 68},   {Op::openForReading, ENOMEM, 7},   {Op::openForReading, EOVERFLOW, 53},
      {Op::openPath, ENOENT, 76},        {Op::openPath, ENOTDIR, 76},       {Op::openPath, ENAMETOOLONG, 76},
      {Op::openPath, ELOOP, 76},         {Op::openPath, EINVAL, 64},        {Op::openPath, EACCES, 75},
      {Op::openForWriting, ENOENT, 76},  {Op::openForWriting, EROFS, 70},   {Op::openForWriting, ETXTBSY, 70},
      {Op::openForWriting, EACCES, 75},  {Op::openForWriting, ENOSPC, 67},  {Op::openForWriting, EDQUOT, 67},
      {Op::openForWriting, EMFILE, 67},  {Op::openForWriting, EISDIR, 75},  {Op::openForWriting, EOVERFLOW, 67},
      {Op::writeOut, ENOSPC, 61},        {Op::writeOut, EFBIG, 61},         {Op::writeOut, EDQUOT, 61},
      {Op::writeOut, EIO, 57},           {Op::writeOut, EROFS, 70},         {Op::writeOut, EACCES, 75},
      {Op::writeOut, EAGAIN, 70},        {Op::writeOut, EWOULDBLOCK, 70},   {Op::writeOut, EPIPE, 75},
      {Op::read, EIO, 57},               {Op::read, EISDIR, 75},            {Op::read, EAGAIN, 70},
      {Op::read, EACCES, 75},            {Op::read, EINVAL, 75},            {Op::close, EIO, 57},
      {Op::close, ENOSPC, 61},           {Op::close, EBADF, 57},            {Op::deleteFile, EACCES, 75},
      {Op::deleteFile, EPERM, 75},       {Op::deleteFile, EROFS, 70},       {Op::deleteFile, ENOENT, 53},
      {Op::deleteFile, EISDIR, 75},      {Op::deleteFile, EBUSY, 70},       {Op::deleteFile, EOVERFLOW, 53},
      {Op::findFiles, ENOENT, 53},       {Op::findFiles, ENOTDIR, 53},      {Op::findFiles, EACCES, 75},
      {Op::findFiles, EIO, 57},          {Op::openForWriting, ELOOP, 75},   {Op::openForReading, ELOOP, 76},
      {Op::openForReading, kNotARegularFile, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureForHostError(c.op, c.error), c.failure) << static_cast<int>(c.op) << " errno " << c.error;
  }
  try {
    // The operation matters here: ENOSPC is diskFull for a write-out, but tooManyFiles when
    // opening for writing.
    raiseHostFailure(Op::writeOut, ENOSPC);
    FAIL();
  } catch (const RunError& e) {
    EXPECT_EQ(e.failure().number, failure::diskFull);
  }
}

}  // namespace
}  // namespace corvelan::dos
