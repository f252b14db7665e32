// base/file_name: splitting a path at its last "/".
#include "base/file_name.h"

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
