// The usage event seen from the window: a host that refuses or never answers
// shows nowhere, and closing the window does not wait for it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ping/usage_ping.h"
#include "tests/support/gui_fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/paths.h"
#include "tests/support/scoped_env.h"

// A port on 127.0.0.1 that nothing listens on.
static int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 asks the kernel to pick a free port, and getsockname then tells which one. The socket
    // never listens and is closed again, so a connection to that port is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

static bool waitFor(const std::atomic<bool>& flag) {
    // At most 2000 rounds of 10 ms, about 20 seconds. The flag is read once more at the end, so a
    // change during the last sleep still counts.
    for (int i = 0; i < 2000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag.load();
}

class UsageWindowTest : public GuiTest {
protected:
    // The folder is named after the running test, so the tests don't share one.
    UsageTestEnvironment env{freshTempDir(testing::UnitTest::GetInstance()->current_test_info()->name())};
    // Shared with the usage thread, which may still be running when the window has closed; each
    // side's copy keeps the flag alive.
    std::shared_ptr<std::atomic<bool>> attemptOver = std::make_shared<std::atomic<bool>>(false);

    // Starts the usage thread at `port`; it makes one attempt, then ends.
    void startPing(int port, const std::string& caFile) {
        // The callback captures this copy by value. Capturing the fixture instead would leave the
        // thread with a dangling pointer if it outlived the test.
        auto over = attemptOver;
        UsagePing ping{"obscurio", 1, "linux", UsageEndpoint{"127.0.0.1", port, caFile},
                       UsageClock{systemUsageClock().nowMs, [over] {
                                      // Reached when the attempt is over: it raises the flag, and
                                      // returning false ends the thread without another try.
                                      over->store(true);
                                      return false;
                                  }}};
        ASSERT_TRUE(startUsageThread(ping));
    }

    // The home screen's pixels and texts.
    std::pair<Screenshot, std::vector<ShownText>> home() {
        frame(1100, 740);
        // Only the second frame counts; the texts are taken right after it, so they belong to the
        // same picture.
        Screenshot s = frame(1100, 740);
        return {s, texts};
    }

    static void expectSame(const std::pair<Screenshot, std::vector<ShownText>>& a,
                           const std::pair<Screenshot, std::vector<ShownText>>& b) {
        // Compared inside EXPECT_TRUE so that a difference does not print two whole pixel buffers.
        EXPECT_TRUE(a.first.rgba == b.first.rgba) << "the same pixels";
        ASSERT_EQ(a.second.size(), b.second.size());
        for (size_t i = 0; i < a.second.size(); ++i) EXPECT_EQ(a.second[i].text, b.second[i].text);
    }
};

TEST_F(UsageWindowTest, AnUnreachableHostShowsNowhere) {
    auto before = home();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    startPing(closedPort(), "");
    ASSERT_TRUE(waitFor(*attemptOver));
    // Drawn after the failed attempt has ended, so any trace it left in the window would show
    // here.
    expectSame(home(), before);
    EXPECT_STREQ(SDL_GetWindowTitle(app.window), "Obscurio");
    // The window closes before the captured output is read, so words printed while closing would
    // be caught too.
    shutDown(app);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(UsageWindowTest, AHostThatNeverAnswersShowsNowhereAndTheWindowClosesWithoutIt) {
    LocalHttpsServer server(ServerMode::Silent);
    auto before = home();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    startPing(server.port(), server.caFile());
    ASSERT_TRUE(server.waitForConnections(1));  // the event now waits on the host
    expectSame(home(), before);
    shutDown(app);
    EXPECT_EQ(app.window, nullptr);
    // This and the next check need the server still running: together they show that shutDown
    // returned in the middle of the attempt.
    EXPECT_TRUE(server.clientsStillConnected()) << "the window closed while the event was still waiting";
    EXPECT_FALSE(attemptOver->load());

    server.stop();  // the host hangs up: the attempt ends quietly
    // The thread must be finished before the output is read, or a late message would be missed.
    ASSERT_TRUE(waitFor(*attemptOver));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
