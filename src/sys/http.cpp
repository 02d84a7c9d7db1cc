#include "sys/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "base/format.h"

namespace kestrava::sys {
namespace {

// libcurl and the ~25 libraries it needs (TLS, Kerberos, LDAP, ...) are loaded at the first
// request, not at start: loading them took about a tenth of the time to the first frame.
struct curlLib {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
};

template <class F>
bool bind(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

// The library, set up once per process (its global set-up is not thread-safe on its own);
// an error text when it cannot be loaded or set up.
const Result<curlLib>& curl() {
  static const Result<curlLib> lib = []() -> Result<curlLib> {
    void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!h) return Fail(std::string("cannot load libcurl: ") + dlerror());
    curlLib c{};
    if (!bind(h, "curl_global_init", c.global_init) || !bind(h, "curl_easy_init", c.easy_init) ||
        !bind(h, "curl_easy_cleanup", c.easy_cleanup) || !bind(h, "curl_easy_setopt", c.easy_setopt) ||
        !bind(h, "curl_easy_perform", c.easy_perform) || !bind(h, "curl_easy_getinfo", c.easy_getinfo) ||
        !bind(h, "curl_easy_strerror", c.easy_strerror) || !bind(h, "curl_slist_append", c.slist_append) ||
        !bind(h, "curl_slist_free_all", c.slist_free_all))
      return Fail(std::string("cannot load libcurl: ") + dlerror());
    if (CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) return Fail(c.easy_strerror(rc));
    return c;
  }();
  return lib;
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

Result<headerList> makeHeaders(const curlLib& c, const std::vector<HttpHeader>& headers) {
  headerList list(nullptr, c.slist_free_all);
  auto add = [&](const std::string& line) {
    curl_slist* l = c.slist_append(list.get(), line.c_str());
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
  const Result<curlLib>& lib = curl();
  if (!lib) return Fail(what + lib.error().Text());
  const curlLib& api = *lib;
  auto list = makeHeaders(api, headers);
  if (!list) return Fail(what + list.error().Text());
  if (stop.stop_requested()) return Fail(what + "context canceled", std::string(kHttpCanceled));
  if (std::chrono::steady_clock::now() >= deadline) {
    return Fail(what + "context deadline exceeded", std::string(kHttpDeadline));
  }
  easyHandle h(api.easy_init(), api.easy_cleanup);
  if (!h) return Fail(what + "cannot start a transfer");

  transfer t{{}, std::move(stop)};
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* c = h.get();
  api.easy_setopt(c, CURLOPT_URL, url.c_str());
  api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // worker threads: no SIGALRM for name look-ups
  api.easy_setopt(c, CURLOPT_POST, 1L);
  // Never null: libcurl would read the body from standard input instead.
  api.easy_setopt(c, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
  api.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  api.easy_setopt(c, CURLOPT_HTTPHEADER, list->get());
  api.easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
  api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
  api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  api.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  api.easy_setopt(c, CURLOPT_TIMEOUT_MS, millisLeft(deadline));
  api.easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);

  CURLcode rc = api.easy_perform(c);
  if (rc == CURLE_ABORTED_BY_CALLBACK) return Fail(what + "context canceled", std::string(kHttpCanceled));
  if (rc == CURLE_OPERATION_TIMEDOUT) return Fail(what + "context deadline exceeded", std::string(kHttpDeadline));
  if (rc != CURLE_OK) return Fail(what + (errbuf[0] ? errbuf : api.easy_strerror(rc)));
  long status = 0;
  api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{int(status), std::move(t.body)};
}

}  // namespace kestrava::sys
