#pragma once
// File paths against the file URIs that language servers speak.
// Thread contract: pure functions, any thread.
#include <string>
#include <string_view>

namespace kestrava::lsp {

// "file://" and the path with every byte outside the URI path set percent-escaped.
std::string PathToURI(std::string_view path);
// The path of a "file:" URI, percent-decoded once; a host part is ignored. Empty for any other
// scheme, an invalid escape, or an escaped NUL byte (no path can hold one).
std::string URIToPath(std::string_view uri);
// The absolute, lexically cleaned path; links are not resolved, so a path stays as the user
// opened it. An empty path stays empty.
std::string NormalizePath(std::string_view path);
// Whether the path ends in ".go" in any letter case.
bool IsGoFile(std::string_view path);

}  // namespace kestrava::lsp
