/*
 * Drives the HTTP client against real nginx processes, so that ranges, redirects, status codes and
 * certificate checks meet a real server. A test gives its NginxServer files, extra lines or a key
 * pair before Start, then sends requests and lets RunToEnd alternate Wait and Pump until they are
 * done. The TLS tests add TestCertificates, which makes a throwaway authority and two server
 * certificates with the openssl command, and CountingCertificateHandler, which records how the
 * client consulted it. One test holds back the pumping on purpose, to show that the verdict
 * depends on it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/http/CertificateHandler.h"
#include "engine/http/DownloadHandlerBuffer.h"
#include "engine/http/HttpClient.h"
#include "engine/http/HttpRequest.h"
#include "support/TempDir.h"
#include "support/TestBytes.h"
#include "support/http/NginxServer.h"

namespace {

using Engine::HttpClient;
using Engine::HttpRequest;
using PlomTest::NginxServer;
using PlomTest::Pattern;
using PlomTest::TempDir;


// Wait blocks for up to 20 ms and Pump then moves the requests on this thread, so both are needed
// for progress. ASSERT_TRUE returns from this helper alone: after a timeout the calling test
// carries on with its own checks.
void RunToEnd(HttpClient& client, HttpRequest& request) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request.isDone() && std::chrono::steady_clock::now() < deadline) {
        client.Wait(std::chrono::milliseconds(20));
        client.Pump();
    }
    ASSERT_TRUE(request.isDone()) << "gave up after ten seconds";
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would leave the test body running.
#define SKIP_WITHOUT_NGINX()                                                               \
    if (NginxServer::FindBinary().empty()) {                                               \
        GTEST_SKIP() << "nginx is not installed (scripts/setup.sh installs it); skipping"; \
    }

// The client against a real server: whole files, resumed ranges, errors and redirects.
TEST(HttpClientNginx, ServesFilesRangesAndErrors) {
    SKIP_WITHOUT_NGINX();
    NginxServer nginx;
    // 1 << 20 is 1048576 bytes, so the last valid offset is 1048575. The range rows below depend
    // on this size.
    std::string body = Pattern(1 << 20);
    nginx.WriteFile("file.bin", body);
    // The "=" makes this an exact match, so /old alone answers with the redirect.
    nginx.AddServerLines("location = /old { return 302 /file.bin; }");
    ASSERT_TRUE(nginx.Start()) << nginx.LastError();

    struct Case {
        const char* name;
        const char* method;
        const char* path;
        const char* range;
        long expectedCode;
        bool expectedHttpError;
        std::string expectedBody;
    };
    // "bytes=1000000-" leaves 1048576 - 1000000 = 48576 bytes and answers 206, while
    // "bytes=1048576-" starts one past the last byte and cannot be satisfied, hence 416. The HEAD
    // row expects a 200 with no body.
    const Case cases[] = {
        {"whole file", "GET", "/file.bin", "", 200, false, body},
        {"resumed tail", "GET", "/file.bin", "bytes=1000000-", 206, false, body.substr(1000000)},
        {"range past the end", "GET", "/file.bin", "bytes=1048576-", 416, true, ""},
        {"missing file", "GET", "/missing.bin", "", 404, true, ""},
        {"redirect followed", "GET", "/old", "", 200, false, body},
        {"head", "HEAD", "/file.bin", "", 200, false, ""},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request(nginx.Url(c.path), c.method);
        request.downloadHandler = std::make_shared<Engine::DownloadHandlerBuffer>();
        // An empty range means that no Range header is sent at all.
        if (*c.range != '\0') {
            ASSERT_TRUE(request.SetRequestHeader("Range", c.range));
        }
        request.Send(client);
        RunToEnd(client, request);
        // A 404 or 416 is still a completed exchange: it sets isHttpError but must not count as a
        // network error, so this holds for every row.
        EXPECT_FALSE(request.isNetworkError()) << request.error();
        EXPECT_EQ(request.isHttpError(), c.expectedHttpError);
        EXPECT_EQ(request.responseCode(), c.expectedCode);
        // nginx sends an error page of its own with 404 and 416, so bodies are compared for the
        // successful rows alone.
        if (!c.expectedHttpError) {
            EXPECT_EQ(request.downloadHandler->GetText(), c.expectedBody);
        }
    }
}

// Counts its calls and keeps the last certificate it was shown.
class CountingCertificateHandler : public Engine::CertificateHandler {
public:
    explicit CountingCertificateHandler(bool accept) : accept(accept) {}
    // The call is recorded before the throw, so a throwing handler still shows up in calls and
    // last.
    bool ValidateCertificate(std::span<const uint8_t> certificate) override {
        ++calls;
        // Sticky: one call from another thread turns it false for good.
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
        // Copied because a span does not own its bytes, and the test compares them after the
        // request is over.
        last.assign(certificate.begin(), certificate.end());
        if (throws) {
            throw std::runtime_error("cannot decide");
        }
        return accept;
    }
    bool accept;
    bool throws = false;
    int calls = 0;
    bool onMainThread = true;
    // Taken at construction, so the handler must be created on the thread that is going to pump.
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<uint8_t> last;
};

// A test CA and two server certificates: one for 127.0.0.1, one for another address.
class TestCertificates {
public:
    // Builds a list of openssl commands and runs it in order until one fails. The order matters:
    // the authority's key and certificate must exist before the x509 -req step signs with them,
    // and each .csr before it is signed. For "good" this leaves good.key, good.csr, good.pem and
    // good.der in the folder.
    bool Make() {
        std::string d = dir.Path().string();
        std::string quiet = " >/dev/null 2>&1";
        // -nodes leaves the private keys unencrypted, so no step stops to ask for a passphrase.
        std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        dir.Write("good.ext", "subjectAltName=IP:127.0.0.1\n");
        dir.Write("other.ext", "subjectAltName=IP:127.0.0.2\n");
        std::vector<std::string> commands = {
            "openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + d +
                "/ca.pem -days 2 -subj /CN=PlomTestCA -addext basicConstraints=critical,CA:TRUE"
                " -addext keyUsage=critical,keyCertSign,cRLSign",
        };
        for (const char* name : {"good", "other"}) {
            std::string n = d + "/" + name;
            commands.push_back("openssl req" + ec + " -keyout " + n + ".key -out " + n +
                               ".csr -subj /CN=" + name);
            commands.push_back("openssl x509 -req -in " + n + ".csr -CA " + d + "/ca.pem -CAkey " + d +
                               "/ca.key -CAcreateserial -days 2 -out " + n + ".pem -extfile " + n + ".ext");
            // DER holds the raw certificate bytes, which the test compares with what the handler
            // was given; the PEM text would not match them.
            commands.push_back("openssl x509 -in " + n + ".pem -outform der -out " + n + ".der");
        }
        for (const std::string& command : commands) {
            if (std::system((command + quiet).c_str()) != 0) {
                return false;
            }
        }
        return true;
    }
    std::string operator/(const std::string& name) const { return dir / name; }

private:
    TempDir dir;
};

// The certificate handler only narrows what standard verification accepts: it is never asked
// about (and cannot rescue) an untrusted chain or a wrong host, and its "no" ends the request.
TEST(HttpClientNginx, CertificateHandlerOnlyNarrowsVerification) {
    SKIP_WITHOUT_NGINX();
    // Tells a machine without openssl, which skips, from a failing Make, which is an error.
    if (std::system("openssl version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the openssl command is not installed; skipping the TLS checks";
    }
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Make());
    NginxServer good;
    good.WriteFile("secret.txt", "over tls");
    good.EnableTls(certificates / "good.pem", certificates / "good.key");
    ASSERT_TRUE(good.Start()) << good.LastError();
    // Signed by the same authority as good, so the wrong host row fails on the address and not on
    // the chain.
    NginxServer other;
    other.WriteFile("secret.txt", "wrong host");
    other.EnableTls(certificates / "other.pem", certificates / "other.key");
    ASSERT_TRUE(other.Start()) << other.LastError();
    std::string goodDer = TempDir::Read(certificates / "good.der");

    struct Case {
        const char* name;
        bool trustTestCa;
        const NginxServer* server;
        int handler;  // -1 none, 0 refuses, 1 accepts
        bool expectedSuccess;
        int expectedCalls;
        const char* expectedError;
    };
    // expectedCalls is per request. Rows that fail standard verification expect 0 calls even from
    // an accepting handler. A null expectedError leaves the error text unchecked.
    const Case cases[] = {
        {"untrusted chain, no handler", false, &good, -1, false, 0, nullptr},
        {"untrusted chain, accepting handler", false, &good, 1, false, 0, nullptr},
        {"trusted, no handler", true, &good, -1, true, 0, nullptr},
        {"trusted, accepting handler", true, &good, 1, true, 1, nullptr},
        {"trusted, refusing handler", true, &good, 0, false, 1,
         "Certificate rejected by the certificate handler"},
        {"wrong host, accepting handler", true, &other, 1, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new client for each row, so neither the authority file nor an open connection carries
        // over.
        HttpClient client;
        if (c.trustTestCa) {
            client.SetCertificateAuthorityFile(certificates / "ca.pem");
        }
        auto handler = c.handler < 0 ? nullptr : std::make_shared<CountingCertificateHandler>(c.handler == 1);
        // Twice on one client: the second request must not slip through on a reused connection.
        for (int round = 0; round < 2; ++round) {
            auto request = HttpRequest::Get(c.server->TlsUrl("127.0.0.1", "/secret.txt"));
            request->certificateHandler = handler;
            request->Send(client);
            RunToEnd(client, *request);
            // A failed certificate check counts as a network error, since no HTTP response was
            // received.
            EXPECT_EQ(!request->isNetworkError(), c.expectedSuccess) << request->error();
            if (c.expectedSuccess) {
                EXPECT_EQ(request->downloadHandler->GetText(), "over tls");
            }
            if (c.expectedError != nullptr) {
                EXPECT_EQ(request->error(), c.expectedError);
            }
        }
        if (handler) {
            // Both rounds share one handler, so one call per request adds up to 2; a total of 1
            // would mean that the second request went unchecked.
            EXPECT_EQ(handler->calls, 2 * c.expectedCalls);
            if (c.expectedCalls > 0) {
                EXPECT_EQ(std::string(handler->last.begin(), handler->last.end()), goodDer);
            }
        }
    }
}

// The certificate check runs where its handler lives, on the main thread inside Pump: the
// transfer waits for the verdict however long nobody pumps, a handler that throws refuses, and
// a client destroyed while a transfer waits ends it without hanging.
TEST(HttpClientNginx, CertificateVerdictComesFromThePump) {
    SKIP_WITHOUT_NGINX();
    if (std::system("openssl version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the openssl command is not installed; skipping the TLS checks";
    }
    TestCertificates certificates;
    ASSERT_TRUE(certificates.Make());
    NginxServer server;
    server.WriteFile("secret.txt", "over tls");
    server.EnableTls(certificates / "good.pem", certificates / "good.key");
    ASSERT_TRUE(server.Start()) << server.LastError();
    // Long enough for the handshake to reach the check; Wait returns once the verdict is asked.
    auto waitWithoutPumping = [](HttpClient& client) {
        client.Wait(std::chrono::milliseconds(2000));
        // Leaves time for a call from any thread other than this one to show up in the counter
        // before it is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };

    struct Case {
        const char* name;
        bool throws;
        bool destroyClient;
        bool expectedSuccess;
    };
    // The handler's accept is true in all three rows, so a failure comes from the throw or the
    // destroyed client, not from a plain refusal.
    const Case cases[] = {
        {"accepted once pumped", false, false, true},
        {"throwing handler refuses", true, false, false},
        {"client destroyed while waiting", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_unique<HttpClient>();
        client->SetCertificateAuthorityFile(certificates / "ca.pem");
        auto handler = std::make_shared<CountingCertificateHandler>(true);
        handler->throws = c.throws;
        auto request = HttpRequest::Get(server.TlsUrl("127.0.0.1", "/secret.txt"));
        request->certificateHandler = handler;
        request->Send(*client);
        waitWithoutPumping(*client);
        // Nothing has pumped yet, so the handler cannot have been asked, and the request must be
        // neither accepted nor refused in the meantime.
        EXPECT_EQ(handler->calls, 0);
        EXPECT_FALSE(request->isDone());
        if (c.destroyClient) {
            // The error is read straight after the reset, so the client's destructor itself has to
            // finish the request; nothing can pump it later.
            client.reset();
            EXPECT_EQ(request->error(), "Request aborted");
        } else {
            RunToEnd(*client, *request);
            EXPECT_EQ(handler->calls, 1);
        }
        EXPECT_TRUE(handler->onMainThread);
        EXPECT_EQ(!request->isNetworkError(), c.expectedSuccess) << request->error();
        if (c.expectedSuccess) {
            EXPECT_EQ(request->downloadHandler->GetText(), "over tls");
        } else if (!c.destroyClient) {
            // A throw ends in the same text as a plain "no": the exception does not leave Pump,
            // and its own message is not reported.
            EXPECT_EQ(request->error(), "Certificate rejected by the certificate handler");
        }
    }
}

}  // namespace
