// ping/post_event: the usage event's HTTP client on libcurl. libcurl's global
// set-up runs once, on the first call, and is never undone: the usage thread
// is detached and may still be inside a call when the process ends.
#include "ping/post_event.h"

#include <curl/curl.h>

// The answer is not wanted: stop at its first byte.
static size_t refuseAnswer(char*, size_t, size_t, void*) { return 0; }

void postEvent(const UsageEndpoint& endpoint, const std::string& path, const std::string& body,
               const std::string& userAgent) {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready || endpoint.host.empty()) return;
    CURL* curl = curl_easy_init();
    if (!curl) return;
    std::string url = "https://" + endpoint.host + ":" + std::to_string(endpoint.port) + path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // No Accept line: the request says only what the endpoint needs.
    if (headers && curl_slist_append(headers, "Accept:")) {
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!endpoint.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, endpoint.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 40000L);  // the four phases end to end
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, refuseAnswer);
        curl_easy_perform(curl);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}
