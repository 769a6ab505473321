#pragma once

#include <string>
#include <string_view>

// The file name a Content-Disposition value suggests (UTF-8), empty when it
// names none. The extended form ("filename*=UTF-8''%E6%96%87.pdf") is
// percent-decoded in its charset when that is UTF-8 or ISO-8859-1. Only a
// suggestion: whoever writes a file sanitises it first.
std::string fileNameFromContentDisposition(std::string_view value);
