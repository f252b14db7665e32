#pragma once
// Environment variables for one test's scope, put back as they were after.
#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnv {
public:
    // A null `value` unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// What the usage tests run under: the identity kept under `configHome`, no
// DO_NOT_TRACK, and no proxy, so no request can leave 127.0.0.1.
struct UsageTestEnvironment {
    ScopedEnv config, doNotTrack, httpsProxy, httpsProxyUpper, allProxy, allProxyUpper;
    explicit UsageTestEnvironment(const std::string& configHome)
        : config("XDG_CONFIG_HOME", configHome.c_str()),
          doNotTrack("DO_NOT_TRACK", nullptr),
          httpsProxy("https_proxy", nullptr),
          httpsProxyUpper("HTTPS_PROXY", nullptr),
          allProxy("all_proxy", nullptr),
          allProxyUpper("ALL_PROXY", nullptr) {}
};
