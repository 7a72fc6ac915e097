// The errno-to-DOS mapping of the drives' questions.
#include "platform/host/drives/dos_errors.h"

#include <cerrno>

#include "platform/host/shared/failure_codes.h"
#include "platform/host/shared/messages.h"
#include "platform/run_time_error.h"

namespace spt::host {

bool isAbsence(int err) noexcept {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ELOOP:
    case ENAMETOOLONG:
    case EISDIR:
    case EINVAL:
      return true;
    default:
      return false;
  }
}

int16_t dosErrorFor(int err) noexcept {
  if (isAbsence(err)) return 0;
  switch (err) {
    case failure::kNoAnswer:
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ENOTCONN:
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case ESHUTDOWN:
    case ESTALE:
    case ENOLINK:
    case EAGAIN:
    case EBUSY:
      return errc::kNotReady;
    case EMEDIUMTYPE:
      return errc::kUnknownMedia;
    default:
      return errc::kReadError;
  }
}

void raiseUnlessAbsent(int err) {
  if (isAbsence(err)) return;
  if (err == EMFILE || err == ENFILE || err == ENOMEM || err == EAGAIN)
    deferMessage(failureMessage("cannot ask the file system", err));  // said, not just Not Ready
  throw RunTimeError(dosErrorFor(err));
}

}  // namespace spt::host
