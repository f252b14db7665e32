// The usage event end to end: the identity file, the request a local HTTPS
// server receives, the certificate checks, the proxy, the daily rhythm and
// the two ways it stays off. Nothing leaves 127.0.0.1.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "ping/install_id.h"
#include "ping/post_event.h"
#include "ping/usage_event.h"
#include "ping/usage_ping.h"
#include "tests/support/https_server.h"
#include "tests/support/paths.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;

// This is day 20526 plus 79,800,000 ms, 110 minutes before UTC midnight. One hourly step stays on
// the same day and the second reaches 00:10 on the next, which the daily tests depend on.
static const int64_t kEvening = 1773526200000;  // 2026-03-14 22:10:00 UTC
static const int64_t kHourMs = 3600 * 1000;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison in the caller. Binary mode keeps carriage returns and NULs as stored.
static std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Old content is replaced, not appended to. The temporary stream closes at the end of its
// statement, so the bytes are on file before the caller goes on.
static void writeAll(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// xxxxxxxx-xxxx-7xxx-Vxxx-xxxxxxxxxxxx in lower-case hexadecimal, V one of 8, 9, a, b.
static bool looksLikeVersion7(const std::string& id) {
    // The array's size counts the closing NUL, hence the minus one below: 37 bytes, 36 characters.
    static const char shape[] = "xxxxxxxx-xxxx-7xxx-Vxxx-xxxxxxxxxxxx";
    if (id.size() != sizeof(shape) - 1) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        // An 'x' takes a lower-case hexadecimal digit and 'V' one of the four variant digits. Any
        // other shape character must match itself, which covers the dashes and the 7.
        const bool fits = shape[i] == 'x' ? hex : shape[i] == 'V' ? std::strchr("89ab", c) != nullptr : c == shape[i];
        if (!fits) return false;
    }
    return true;
}

// The milliseconds in an identity's first 12 hexadecimal digits.
static int64_t timeOf(const std::string& id) {
    // Skips the dash at index 8: "019cee66-2ec0-..." becomes 019cee662ec0, which is kEvening. Text
    // that is too short or does not start with a hexadecimal digit throws, so check the shape
    // first.
    return std::stoll(id.substr(0, 8) + id.substr(9, 4), nullptr, 16);
}

// Linux lists one folder under /proc/self/task for each live thread of the process. Each true from
// is_directory() adds 1.
static size_t threadCount() {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) n += entry.is_directory();
    return n;
}

// A clock at `startMs` that moves an hour per sleep and stops after `hours` sleeps;
// `afterSleep` runs at each sleep, before the clock moves.
static UsageClock steppingClock(int64_t startMs, int hours, std::function<void()> afterSleep = {}) {
    // The time and the remaining count live on the heap because both lambdas, and every copy of
    // the clock, must see the same values. They also have to outlive this function.
    auto now = std::make_shared<int64_t>(startMs);
    auto left = std::make_shared<int>(hours);
    return UsageClock{[now] { return *now; },
                      [now, left, afterSleep] {
                          // Calling an empty std::function throws, and most callers pass no hook.
                          if (afterSleep) afterSleep();
                          *now += kHourMs;
                          // The count is tested before it drops. With hours = 0 the first sleep
                          // already returns false, so the loop makes one pass; with 4, four sleeps
                          // return true and the fifth returns false.
                          return (*left)-- > 0;
                      }};
}

// The endpoint trusts the test server's own authority, so a post succeeds unless a test changes
// caFile. Passing {} as the clock leaves both of its functions empty; such a caller must set
// ping.clock before running the ping.
static UsagePing pingTo(const LocalHttpsServer& server, UsageClock clock) {
    return UsagePing{"obscurio", 1, "linux", UsageEndpoint{"127.0.0.1", server.port(), server.caFile()},
                     std::move(clock)};
}

// Each test gets a folder named after itself, so no identity carries over from one test to
// another. Members are initialised in the order they are declared: home must stay first, because
// env and idFile are built from it.
class UsageTest : public testing::Test {
protected:
    std::string home = freshTempDir(testing::UnitTest::GetInstance()->current_test_info()->name());
    UsageTestEnvironment env{home};
    std::string idFile = home + "/obscurio/analytics_install";
};

TEST(InstallIdFormat, TimeFirstThenVersionAndVariantOverTheRandomBits) {
    struct Case {
        int64_t ms;
        uint8_t random[10];
        const char* id;
    };
    // Ten random bytes go in, but the version replaces the high four bits of the first and the
    // variant the top two bits of the third, leaving 74 random bits. In the kEvening row 1A 2B
    // becomes 7a2b, and 3C (0011 1100) becomes bc (1011 1100).
    const Case cases[] = {
        {0x0123456789AB, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "01234567-89ab-7000-8000-000000000000"},
        {0x0123456789AB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "01234567-89ab-7fff-bfff-ffffffffffff"},
        {kEvening, {0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70, 0x81, 0x92, 0xA3},
         "019cee66-2ec0-7a2b-bc4d-5e6f708192a3"},
        {0x7FFF0123456789AB, {0}, "01234567-89ab-7000-8000-000000000000"},  // only the low 48 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(formatInstallId(c.ms, c.random), c.id);
    }
}

TEST(ConfigFolder, XdgConfigHomeElseHomeDotConfig) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder;
    };
    // An empty XDG_CONFIG_HOME or HOME counts the same as an unset one. With neither usable the
    // answer is an empty string, not a relative folder.
    const Case cases[] = {
        {"/x/config", "/home/me", "/x/config"},
        {nullptr, "/home/me", "/home/me/.config"},
        {"", "/home/me", "/home/me/.config"},
        {"relative/config", "/home/me", "/home/me/.config"},  // only absolute folders count
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)"));
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg), home("HOME", c.home);
        EXPECT_EQ(configFolder(), c.folder);
    }
    // With no folder at all installId gives an empty string. That differs from a folder which is
    // known but cannot be written, where it still returns a fresh identity.
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr), home("HOME", nullptr);
    EXPECT_EQ(installId("obscurio", kEvening), "") << "no folder for the identity: nothing to send";
}

TEST_F(UsageTest, FirstRunMakesTheFoldersAndKeepsTheIdentity) {
    // None of these three levels exists yet, so installId has to create the whole chain.
    std::string nested = home + "/not/yet/there";
    ScopedEnv xdg("XDG_CONFIG_HOME", nested.c_str());
    std::string id = installId("obscurio", kEvening);
    EXPECT_TRUE(looksLikeVersion7(id)) << id;
    // The time comes from the argument, not the system clock, which makes an exact comparison
    // possible.
    EXPECT_EQ(timeOf(id), kEvening);
    EXPECT_EQ(readAll(nested + "/obscurio/analytics_install"), id) << "36 characters, no line end";
    // Asked an hour later on purpose: a newly made identity would carry the later time and could
    // not be equal.
    EXPECT_EQ(installId("obscurio", kEvening + kHourMs), id) << "read back, not made again";

    ScopedEnv other("XDG_CONFIG_HOME", (home + "/other").c_str());
    std::string second = installId("obscurio", kEvening);
    EXPECT_TRUE(looksLikeVersion7(second));
    // Both identities are made at kEvening, so their first 14 characters (8 digits, a dash, 4
    // digits, a dash) agree. Only what follows can tell them apart.
    EXPECT_NE(second.substr(14), id.substr(14)) << "the random part differs between accounts";
}

TEST_F(UsageTest, AStoredFirstLineOf36CharactersIsKeptAnyOtherIsReplaced) {
    const std::string any36 = "not an identity at all, but 36 long";  // 35 + 1
    ASSERT_EQ(any36.size() + 1, 36u);
    struct Case {
        const char* name;
        std::string stored;
        bool kept;
    };
    // Only the length of the first line decides, not its form, so even text that is no identity is
    // kept at 36 characters. A carriage return counts as a character: 36 plus "\r" makes 37, and
    // the file is replaced.
    const Case cases[] = {
        {"36 characters", any36 + "!", true},
        {"36 and more lines", any36 + "!\nsecond line", true},
        {"upper-case identity", "01234567-89AB-7000-8000-00000000000A", true},
        {"35 characters", any36, false},
        {"37 characters", any36 + "!?", false},
        {"36 and a carriage return", any36 + "!\r\n", false},
        {"empty", "", false},
        {"a long line", std::string(1 << 20, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(idFile, c.stored);
        std::string id = installId("obscurio", kEvening);
        if (c.kept) {
            // Only the first line is returned, while the file keeps its second line untouched.
            EXPECT_EQ(id, c.stored.substr(0, 36));
            EXPECT_EQ(readAll(idFile), c.stored) << "a kept file is not rewritten";
        } else {
            EXPECT_TRUE(looksLikeVersion7(id)) << id;
            EXPECT_EQ(readAll(idFile), id);
        }
    }
}

TEST_F(UsageTest, AnUnreadableOrUnwritableIdentityStillGivesAFreshOne) {
    // Reading fails here and so does storing, since a folder already holds the file's name.
    fs::create_directories(idFile);  // a folder where the file should be
    std::string id = installId("obscurio", kEvening);
    EXPECT_TRUE(looksLikeVersion7(id)) << id;
    EXPECT_TRUE(fs::is_directory(idFile)) << "left alone";

    writeAll(home + "/file", "x");  // the config folder cannot be made under a file
    ScopedEnv xdg("XDG_CONFIG_HOME", (home + "/file/config").c_str());
    std::string unstored = installId("obscurio", kEvening);
    EXPECT_TRUE(looksLikeVersion7(unstored)) << unstored;
    // Both calls use the same time, so the difference lies in the random bits: with nothing
    // stored, a new identity is made.
    EXPECT_NE(unstored, id);
}

TEST(UsageEvent, PathUserAgentAndTheFourMembersInOrder) {
    UsageEvent e = openEvent("obscurio", 1, "linux", "019cee66-2ec0-7a2b-bc4d-5e6f708192a3");
    EXPECT_EQ(e.path, "/v1/analytics/obscurio/event");
    EXPECT_EQ(e.userAgent, "obscurio/1");
    // Compared as text, so member order, the lack of spaces and the unquoted version number all
    // count.
    EXPECT_EQ(e.body,
              R"({"type":"open","install":"019cee66-2ec0-7a2b-bc4d-5e6f708192a3","platform":"linux","version":1})");
}

TEST(UsageEvent, JsonStringsEscapeWhatWouldEndOrBendThem) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", R"("plain")"},
        {R"(a"b)", R"("a\"b")"},
        {R"(a\b)", R"("a\\b")"},
        {std::string("\n\t\x01\x1f", 4), R"("\u000a\u0009\u0001\u001f")"},
        {std::string("nul\0", 4), R"("nul\u0000")"},
        {"\x7f\xc3\xa9", "\"\x7f\xc3\xa9\""},  // DEL and UTF-8 are fine as they are
    };
    for (const auto& [text, json] : cases) {
        EXPECT_EQ(jsonString(text), json);
        // An independent parser must read the original text back, so a mistake in the expected
        // column would show as well.
        EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), text);
    }
}

TEST_F(UsageTest, TheServerReceivesExactlyTheEventAndNothingIsPrinted) {
    LocalHttpsServer server(ServerMode::Answer);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Zero hours allows one pass: one event, then the first sleep ends the loop.
    usageLoop(pingTo(server, steppingClock(kEvening, 0)));
    std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "") << "the answer is never shown";
    EXPECT_EQ(err, "");

    std::vector<ReceivedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    const ReceivedRequest& r = got[0];
    // The loop made this identity itself, so the expected body is built from the file it left
    // behind.
    std::string id = readAll(idFile);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/analytics/obscurio/event");
    EXPECT_EQ(r.header("User-Agent"), "obscurio/1");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, R"({"type":"open","install":")" + id + R"(","platform":"linux","version":1})");
    std::vector<std::string> names;
    for (const auto& h : r.headers) names.push_back(h.first);
    // The whole list is compared, in order, so one extra header such as Accept would fail the
    // test.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "User-Agent", "Content-Type", "Content-Length"}))
        << "nothing else rides along";
}

TEST_F(UsageTest, AnyStored36CharactersArriveUnchangedAndCannotAddMembers) {
    // Pasted in unescaped, the second value would close the install string and add members of its
    // own. The third mixes a quote, a control character, DEL and a long run of backslashes: 4 + 32
    // characters.
    const std::string cases[] = {
        "01234567-89AB-7000-8000-00000000000A",
        R"(","platform":"x","extra":1,"a":"bcde)",
        std::string("\"\\\x01\x7f") + std::string(32, '\\'),
    };
    for (const std::string& stored : cases) {
        ASSERT_EQ(stored.size(), 36u);
        SCOPED_TRACE(stored);
        writeAll(idFile, stored);
        LocalHttpsServer server(ServerMode::Answer);
        usageLoop(pingTo(server, steppingClock(kEvening, 0)));
        std::vector<ReceivedRequest> got = server.requests();
        ASSERT_EQ(got.size(), 1u);
        // ordered_json keeps members as they came; the plain json type would sort them by key and
        // hide a wrong order.
        nlohmann::ordered_json body = nlohmann::ordered_json::parse(got[0].body);
        ASSERT_EQ(body.size(), 4u);
        std::vector<std::string> keys;
        for (const auto& item : body.items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"type", "install", "platform", "version"}));
        EXPECT_EQ(body["install"], stored);
        EXPECT_EQ(body["platform"], "linux");
    }
}

TEST_F(UsageTest, CertificatesThatShouldNotBeTrustedAreRefused) {
    struct Case {
        const char* name;
        const char* certificateNames;
        bool trustTheTestAuthority;
    };
    // Each row breaks one thing only. The first has a trusted authority but the wrong name, the
    // second the right name but an authority that is not trusted, so neither check can cover for
    // the other.
    const Case cases[] = {
        {"issued for another host name", "DNS:elsewhere.test", true},
        {"signed by an authority the system does not know", "IP:127.0.0.1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalHttpsServer server(ServerMode::Answer, c.certificateNames);
        // An empty caFile leaves the test authority out, so the server's certificate has no known
        // issuer.
        UsageEndpoint endpoint{"127.0.0.1", server.port(), c.trustTheTestAuthority ? server.caFile() : ""};
        UsageEvent e = openEvent("obscurio", 1, "linux", "019cee66-2ec0-7a2b-bc4d-5e6f708192a3");
        postEvent(endpoint, e.path, e.body, e.userAgent);
        // The server handles the connection on its own time, so its counters are read only once it
        // has finished with it.
        ASSERT_TRUE(server.waitForFinished(1));
        // Shows that the client did connect and then gave up. Without this, a post that never
        // reached the server would pass too.
        EXPECT_EQ(server.connectionsWithoutRequest(), 1u);
        EXPECT_TRUE(server.requests().empty()) << "not one byte of the event was sent";
    }
}

TEST_F(UsageTest, ProxiesComeFromTheEnvironment) {
    LocalHttpsServer proxy(ServerMode::Plain);
    // This server would accept the event, so one that went round the proxy would be seen here.
    LocalHttpsServer endpoint(ServerMode::Answer);
    std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
    ScopedEnv httpsProxy("https_proxy", address.c_str());
    usageLoop(pingTo(endpoint, steppingClock(kEvening, 0)));
    ASSERT_TRUE(proxy.waitForFinished(1));
    // HTTPS through a proxy begins with a plain CONNECT naming the real host and port.
    EXPECT_EQ(proxy.plainLines().at(0), "CONNECT 127.0.0.1:" + std::to_string(endpoint.port()) + " HTTP/1.1");
    EXPECT_TRUE(endpoint.requests().empty()) << "the proxy never let it through";
}

TEST_F(UsageTest, OneEventADayAtStartAndAfterEachUtcMidnight) {
    LocalHttpsServer server(ServerMode::Answer);
    std::vector<size_t> seen;  // requests received when each hourly sleep begins
    // 22:10, 23:10, 00:10 (a new day), 01:10, 02:10.
    usageLoop(pingTo(server, steppingClock(kEvening, 4, [&] { seen.push_back(server.requests().size()); })));
    // The hook runs after each pass has done its sending: 22:10 sends the first event, 23:10
    // nothing, 00:10 the second, and the two later passes nothing.
    EXPECT_EQ(seen, (std::vector<size_t>{1, 1, 2, 2, 2}));
    std::vector<ReceivedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].body, got[1].body) << "the same identity both days";
    EXPECT_EQ(timeOf(readAll(idFile)), kEvening) << "made by the loop's clock";
}

TEST_F(UsageTest, AFailedDayIsNotTriedAgainUntilTheNext) {
    LocalHttpsServer server(ServerMode::Answer);
    UsagePing ping = pingTo(server, {});
    // The test authority is trusted only after the first hour: that day's attempt fails.
    std::string caFile = ping.endpoint.caFile;
    ping.endpoint.caFile = "";
    int64_t now = kEvening;
    std::vector<size_t> seen;  // requests received when each hourly sleep begins
    // These lambdas change the same ping the loop is given. The new caFile takes effect only
    // because the loop reads the endpoint through the caller's object; a copy taken at the start
    // would fail on the second day too.
    ping.clock = UsageClock{[&] { return now; }, [&] {
                                seen.push_back(server.requests().size());
                                ping.endpoint.caFile = caFile;
                                now += kHourMs;
                                // The fifth sleep returns false and ends the loop, giving five
                                // counts.
                                return seen.size() < 5;
                            }};
    usageLoop(ping);
    EXPECT_EQ(seen, (std::vector<size_t>{0, 0, 1, 1, 1})) << "22:10 fails, 23:10 waits, 00:10 sends";
    // One refused connection in all: at 23:10 the authority was already trusted, yet no attempt
    // was made.
    EXPECT_EQ(server.connectionsWithoutRequest(), 1u);
}

TEST_F(UsageTest, NoHostOrDoNotTrackStartsNoThread) {
    LocalHttpsServer server(ServerMode::Answer);
    // Each started thread holds its own share of the counter, which is atomic because several
    // threads may add to it.
    auto finished = std::make_shared<std::atomic<int>>(0);
    struct Case {
        const char* name;
        bool withHost;
        const char* doNotTrack;
        bool starts;
    };
    // The rows that start nothing come first and should stay there. A thread left from a starting
    // row could end between the two thread counts and upset the comparison.
    const Case cases[] = {
        {"no host", false, nullptr, false},
        {"DO_NOT_TRACK=1", true, "1", false},
        {"DO_NOT_TRACK=true", true, "true", false},
        {"DO_NOT_TRACK=0", true, "0", true},
        {"DO_NOT_TRACK empty", true, "", true},
        {"DO_NOT_TRACK unset", true, nullptr, true},
    };
    size_t expectedRequests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv dnt("DO_NOT_TRACK", c.doNotTrack);
        UsagePing ping = pingTo(server, {});
        if (!c.withHost) ping.endpoint.host = "";
        // A thread that should not exist would stay asleep, so it would be counted.
        ping.clock = c.starts ? UsageClock{systemUsageClock().nowMs, [finished] { ++*finished; return false; }}
                              : UsageClock{systemUsageClock().nowMs, [] {
                                    std::this_thread::sleep_for(std::chrono::hours(1));
                                    return false;
                                }};
        size_t before = threadCount();
        EXPECT_EQ(startUsageThread(ping), c.starts);
        if (c.starts) {
            ++expectedRequests;
            // One server serves all rows, so the number to wait for is the running total.
            ASSERT_TRUE(server.waitForFinished(expectedRequests));
            EXPECT_EQ(server.requests().size(), expectedRequests);
        } else {
            EXPECT_EQ(threadCount(), before);
        }
    }
    // Let the started threads finish before the server goes.
    for (int i = 0; i < 2000 && finished->load() < int(expectedRequests); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above gives up after 2000 pauses of 10 ms, about 20 seconds, so a stuck thread
    // fails here instead of hanging the run.
    EXPECT_EQ(finished->load(), int(expectedRequests));
}

TEST(UsagePing, ABuildWithNoUsageHostStartsNothing) {
    // startUsagePing takes no endpoint, so a build that names a host would contact it from the
    // test.
    if (!usageHost().empty()) GTEST_SKIP() << "this build names a usage host; tests never contact it";
    size_t before = threadCount();
    EXPECT_FALSE(startUsagePing("obscurio", 1));
    EXPECT_EQ(threadCount(), before);
}

// Days are rounded down, not towards zero: -1 ms belongs to day -1, where plain integer division
// would give 0. 86,399,999 is the last millisecond of day 0.
TEST(UsagePing, DaysAreWholeUtcDays) {
    const std::pair<int64_t, int64_t> cases[] = {
        {0, 0}, {86399999, 0}, {86400000, 1}, {kEvening, 20526}, {kEvening + 2 * kHourMs, 20527}, {-1, -1},
    };
    for (const auto& [ms, day] : cases) EXPECT_EQ(utcDay(ms), day) << ms;
}
