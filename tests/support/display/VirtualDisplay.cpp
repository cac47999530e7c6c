#include "support/display/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern char** environ;

namespace PlomTest {
namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        const std::string candidate = dirs.substr(at, end - at) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

std::unique_ptr<VirtualDisplay> VirtualDisplay::Start(std::string& why) {
    if (!OnPath("Xvfb")) {
        why = "Xvfb is not installed (scripts/setup.sh installs it)";
        return nullptr;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why = "no pipe";
        return nullptr;
    }
    // The server picks a free display itself and writes its number to the pipe once it listens.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"Xvfb",         "-displayfd", "3",   "-screen", "0",
                                  "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        why = "Xvfb did not start";
        return nullptr;
    }
    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    // Generous: a loaded CI machine may take a few seconds to bring a server up.
    while (poll(&waiting, 1, 15000) > 0) {
        char buffer[16];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
        if (number.find('\n') != std::string::npos) {
            break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) {
        number.pop_back();
    }
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        why = "Xvfb did not report a display";
        return nullptr;
    }
    const char* before = std::getenv("DISPLAY");
    const bool hadPrevious = before != nullptr;
    std::string previous = hadPrevious ? before : "";
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    return std::unique_ptr<VirtualDisplay>(
        new VirtualDisplay(pid, display, std::move(previous), hadPrevious));
}

VirtualDisplay::VirtualDisplay(int pid, std::string display, std::string previous, bool hadPrevious)
    : pid(pid), display(std::move(display)), previous(std::move(previous)), hadPrevious(hadPrevious) {}

VirtualDisplay::~VirtualDisplay() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (hadPrevious) {
        setenv("DISPLAY", previous.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

}  // namespace PlomTest

// What the desktop bus library keeps for the life of the process once SDL's video has started is
// its own to free, not ours: the leak checker of sanitized builds is told so here, in every program
// that opens a display. (Window tests use SDL's CPU renderer, so no GPU driver is loaded.)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
