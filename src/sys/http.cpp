#include "sys/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>

#include "base/format.h"

namespace kestrava::sys {
namespace {

// libcurl's global set-up is not thread-safe on its own: once per process, at first use.
CURLcode globalInit() {
  static std::once_flag once;
  static CURLcode rc = CURLE_OK;
  std::call_once(once, [] { rc = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return rc;
}

struct transfer {
  std::string body;
  std::stop_token stop;
};

size_t onData(char* p, size_t size, size_t n, void* user) {
  static_cast<transfer*>(user)->body.append(p, size * n);
  return size * n;
}

// Called at least once a second while the transfer runs, so a stop request ends it soon.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// A control character in a value would end the header line early and start another.
bool validHeaderValue(std::string_view v) {
  return std::none_of(v.begin(), v.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7f;
  });
}

using easyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using headerList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

Result<headerList> makeHeaders(const std::vector<HttpHeader>& headers) {
  headerList list(nullptr, curl_slist_free_all);
  auto add = [&](const std::string& line) {
    curl_slist* l = curl_slist_append(list.get(), line.c_str());
    if (l) {
      list.release();
      list.reset(l);
    }
    return l != nullptr;
  };
  for (const HttpHeader& h : headers) {
    if (!validHeaderValue(h.value)) return Fail(Sprintf("invalid header field value for %q", h.name));
    // "Name;" is libcurl's way of sending a header with an empty value.
    if (!add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value)) return Fail("out of memory");
  }
  // No "Expect: 100-continue" round trip before larger bodies.
  if (!add("Expect:")) return Fail("out of memory");
  return list;
}

long millisLeft(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return long(std::clamp<int64_t>(left.count(), 1, LONG_MAX));
}

}  // namespace

Result<HttpResponse> HttpPost(const std::string& url, const std::vector<HttpHeader>& headers,
                              std::string_view body, std::chrono::steady_clock::time_point deadline,
                              std::stop_token stop) {
  const std::string what = Sprintf("Post %q: ", url);
  auto list = makeHeaders(headers);
  if (!list) return Fail(what + list.error().Text());
  if (stop.stop_requested()) return Fail(what + "context canceled", std::string(kHttpCanceled));
  if (std::chrono::steady_clock::now() >= deadline) {
    return Fail(what + "context deadline exceeded", std::string(kHttpDeadline));
  }
  if (CURLcode rc = globalInit(); rc != CURLE_OK) return Fail(what + curl_easy_strerror(rc));
  easyHandle h(curl_easy_init(), curl_easy_cleanup);
  if (!h) return Fail(what + "cannot start a transfer");

  transfer t{{}, std::move(stop)};
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // Never null: libcurl would read the body from standard input instead.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list->get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, millisLeft(deadline));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

  CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_ABORTED_BY_CALLBACK) return Fail(what + "context canceled", std::string(kHttpCanceled));
  if (rc == CURLE_OPERATION_TIMEDOUT) return Fail(what + "context deadline exceeded", std::string(kHttpDeadline));
  if (rc != CURLE_OK) return Fail(what + (errbuf[0] ? errbuf : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{int(status), std::move(t.body)};
}

}  // namespace kestrava::sys
