#pragma once

#include <string_view>

namespace lapsong {

// Opens the folder `name` below the open folder `base` as openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_XDEV would, for kernels without openat2: one component at a time, never letting the
// system follow a link; a link's text is resolved the same way, and an absolute link, a ".." above
// `base` or another device fails with EXDEV. Gives the new descriptor, or -1 with errno set.
int openFolderBeneathByComponents(int base, std::string_view name);

}  // namespace lapsong
