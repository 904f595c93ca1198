#pragma once
// Pieces shared by the POSIX backends only.

namespace qv::os {

// `relative` below the open folder `dir` in one call, opened with `flags`, with
// no link on any component: -1 with errno set when that fails, ENOSYS where
// the kernel (or a sandbox) lacks the call.
int open_without_links(int dir, const char* relative, int flags);

}  // namespace qv::os
