// SPDX-License-Identifier: MIT
#include "driver_file/loading_system.hpp"

namespace vistrel::probe::driver_file {

// dlopen searches only for a name without a slash, so such a name is the
// file of that name in the current folder.
std::string file_path(const std::string& given) { return given.find('/') == std::string::npos ? "./" + given : given; }

// dlerror() names the library that is missing already.
std::string load_error_explained(const std::string& /*path*/, const std::string& error) { return error; }

}  // namespace vistrel::probe::driver_file
