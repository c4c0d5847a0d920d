// HTTP requests over libcurl: one thread per request, at most HTTP_MAX_THREADS at once, the rest
// waiting in order. Results come back through the asynchronous request pass as events of the
// HTTP subtype. Only http and https are ever fetched, certificates are always checked, and
// redirects are followed at most HTTP_MAX_REDIRECTS times.
#pragma once
#include <cstdint>

#include "engine/io/async_requests.h"

constexpr int32_t HTTP_MAX_THREADS = 8;
constexpr int32_t HTTP_MAX_REDIRECTS = 10;
// States of a request besides the queue's own.
constexpr int32_t HTTP_STATE_OPENED = 5;
constexpr int32_t HTTP_STATE_OPENED_POST = 6;
constexpr int32_t HTTP_STATE_WAIT_POST = 8;
constexpr int32_t HTTP_STATE_WAIT_GET = 9;
constexpr int32_t HTTP_STATE_WAIT_FULL = 10;

// The largest body a request keeps; a longer one fails the request. Tests set it lower.
extern int64_t g_HttpBodyLimit;

// Starts a request; null when it could not be queued. The entry's data and received hold the
// body once it is finished; httpStatus is 0 when no response arrived.
HTTP_REQ_CONTEXT* HttpRequest_Get(const char* url, HttpProcessFn process, HttpRequestFn cleanup,
                                  void* user);
HTTP_REQ_CONTEXT* HttpRequest_PostString(const char* url, const char* text, HttpProcessFn process,
                                         HttpRequestFn cleanup, void* user);
// headerText: "Name: value\r\n" lines. A header line holding a lone CR or LF is refused (null).
HTTP_REQ_CONTEXT* HttpRequest_Start(const char* url, const char* method, const char* headerText,
                                    const void* body, HttpProcessFn process, HttpRequestFn cleanup,
                                    void* user, int32_t bodyLength, bool noCookies);

// From now on failed transfers are logged as "HttpError:<reason>" on the debug console (the
// HTTP built-ins and sprites fetched from URLs switch it on).
void HttpRequest_LogErrors();

// True when the request's thread ended with a transfer error (its final event reports failure).
bool HttpRequest_Failed(const HTTP_REQ_CONTEXT* request);
// Requests running on threads and waiting for one.
int32_t HttpThreads_Running();
int32_t HttpThreads_Waiting();

// A CA file trusted besides the system's store (tests only); null for none.
void Http_SetExtraCaFile(const char* path);

// The script built-ins. Each returns the request id, or -1 for a url that is not http:// or
// https:// (case-sensitive) or a request that could not be made.
int32_t HttpBuiltin_Get(const char* url);
int32_t HttpBuiltin_PostString(const char* url, const char* text);
// body: a text, a buffer index (with data: sent; empty: receives the body), anything else none.
struct RValue;
int32_t HttpBuiltin_Request(const char* url, const char* method, int32_t headerMap, const RValue* body);
int32_t HttpBuiltin_GetFile(const char* url, const char* fileName);
