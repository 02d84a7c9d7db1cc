#pragma once
// One HTTP POST over libcurl, the program's only HTTP client.
// Thread contract: any thread, any number at once; each call has a connection of its own.
#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrava::sys {

// The error kinds of a call its deadline or its stop token ended.
inline constexpr std::string_view kHttpDeadline = "deadlineExceeded";
inline constexpr std::string_view kHttpCanceled = "canceled";

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpResponse {
  int status = 0;
  std::string body;
};

// POSTs body to url (http or https only) with the given headers and answers the status and
// the body, whatever the status. Redirects are not followed (a 3xx is an answer like any
// other), certificates and host names are checked, and the proxy is what libcurl's
// environment rules say. The deadline bounds the whole exchange and a stop request ends it;
// those end with "Post \"url\": context deadline exceeded" or "... context canceled".
// A header value holding a control character is refused before any connection.
Result<HttpResponse> HttpPost(const std::string& url, const std::vector<HttpHeader>& headers,
                              std::string_view body, std::chrono::steady_clock::time_point deadline,
                              std::stop_token stop = {});

}  // namespace kestrava::sys
